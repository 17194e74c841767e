// The helper library of a test template: it lies beside the template, which finds it through RUNPATH $ORIGIN.

extern "C" __attribute__((visibility("default"))) const char* TemplateHelperText(void) {
  return "beside";
}
