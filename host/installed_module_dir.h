// The module directory of the installed package, recorded at install time.
#pragma once

extern "C" const char icv_host_installed_module_dir[];
