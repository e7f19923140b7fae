# Debian packages installed by scripts/setup.sh. Only the Platform module links them directly.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(OPENBLAS REQUIRED IMPORTED_TARGET openblas)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
pkg_check_modules(EXTTEXTCAT REQUIRED IMPORTED_TARGET libexttextcat)
pkg_get_variable(EXTTEXTCAT_DATA_DIR libexttextcat pkgdatadir)
pkg_check_modules(X11KEYS REQUIRED IMPORTED_TARGET x11 xi xtst xscrnsaver)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# The desktop library's sound server client.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
# The desktop library: the clipboard through Qt, accessibility through AT-SPI, the display
# through Xlib with its input, test, screen saver and selection extensions.
find_package(Qt6 REQUIRED COMPONENTS Gui)
# The main window's pages and the program: widgets tested with QTest, the tray icon, and one
# running copy on the session bus.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus Test)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
# The desktop library's D-Bus client and the desktop's handlers of addresses.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(TALVORO_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
