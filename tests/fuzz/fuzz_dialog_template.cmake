# The dialog template reader (platform/res) and the layout's template walk (settings/).
# Seeds: the program's compiled templates, written by build/qv-dialog_seeds DIR.
qv_fuzz_target(fuzz_dialog_template
  ${QV_ROOT}/platform/res/dialog_template.cpp
  ${QV_ROOT}/settings/template_walk.cpp)
