# Every library the framework links against. Included by the build and by the installed
# package file, so a sketch built outside this repository finds the same set.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(GLUT REQUIRED)
find_package(X11 REQUIRED)
find_package(Poco REQUIRED COMPONENTS Foundation)
find_package(Threads REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMETRA_MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123)
pkg_check_modules(LUMETRA_SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
pkg_check_modules(LUMETRA_PULSE REQUIRED IMPORTED_TARGET GLOBAL libpulse)
pkg_check_modules(LUMETRA_SOXR REQUIRED IMPORTED_TARGET GLOBAL soxr)
pkg_check_modules(LUMETRA_KISSFFT REQUIRED IMPORTED_TARGET GLOBAL kissfft-float)
pkg_check_modules(LUMETRA_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
pkg_check_modules(LUMETRA_FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(LUMETRA_HARFBUZZ REQUIRED IMPORTED_TARGET GLOBAL harfbuzz)
pkg_check_modules(LUMETRA_FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
pkg_check_modules(LUMETRA_FRIBIDI REQUIRED IMPORTED_TARGET GLOBAL fribidi)
