#pragma once
// The schema model, the XSD fields and tables, the mapping file and the
// constants of the engine.

#include "datasets/zelXmlField.h"
#include "xsd/zelMappingFile.h"
#include "xsd/zelXmlSchema.h"
#include "xsd/zelXsdClientDataSet.h"
#include "xsd/zelXsdConstants.h"
#include "xsd/zelXsdFields.h"
