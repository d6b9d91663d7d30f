/* The smallest host built against an installed prefix: creates the object
 * straight from the library it links, compiles and runs one script, prints
 * the version it was built with and the script's Output. Exit 0 on success. */
#include <stdio.h>

#include <quorvix/automation.h>
#include <quorvix/version.h>

int main(void) {
  IClassFactory* factory = NULL;
  IQuorvix* q = NULL;
  BSTR source = SysAllocString(u"begin Output := 'tiny ' + Input; end.");
  BSTR input = SysAllocString(u"host"), image = NULL, output = NULL;
  HRESULT hr = DllGetClassObject(&CLSID_Quorvix, &IID_IClassFactory, (void**)&factory);
  if (FAILED(hr)) return 1;
  hr = factory->lpVtbl->CreateInstance(factory, NULL, &IID_IQuorvix, (void**)&q);
  factory->lpVtbl->Release(factory);
  if (FAILED(hr)) return 2;
  if (FAILED(q->lpVtbl->CompileScript(q, source, &image))) return 3;
  if (FAILED(q->lpVtbl->ExecuteCompiled(q, image, input, NULL, &output))) return 4;
  printf("%s ", QUORVIX_VERSION);
  for (UINT i = 0; i < SysStringLen(output); ++i) putchar((char)output[i]);
  putchar('\n');
  SysFreeString(output);
  SysFreeString(image);
  SysFreeString(input);
  SysFreeString(source);
  q->lpVtbl->Release(q);
  return 0;
}
