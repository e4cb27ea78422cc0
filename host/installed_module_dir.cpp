// The module directory icv_host_load searches by default. This object is
// built with the configured install prefix; installing the library replaces
// it in the installed archive with one holding the prefix it was installed
// to (cmake/record_module_dir.cmake), since a static library linked into a
// program cannot find its own location at run time.
#include "host/installed_module_dir.h"

extern "C" const char icv_host_installed_module_dir[] = WUK_MODULE_INSTALL_FULLDIR;
