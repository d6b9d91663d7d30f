#pragma once
// The template field lives in src/datasets now; this keeps the XSD headers'
// include working.
#include "datasets/zelXmlField.h"
