# CMake toolchain for the device: Debian bullseye's arm-linux-gnueabi cross compilers (ARMv5TE, EABI5, soft-float, glibc 2.31) and an armel sysroot.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=tools/cross/armel.cmake \
#         -DSUBWAY_TOOLCHAIN=/path/to/arm-linux-gnueabi-bullseye -DSUBWAY_SYSROOT=/path/to/armel-bookworm
#
# The toolchain comes from tools/cross/make-toolchain.sh (compilers, their C library and C++ runtime, and
# GoogleTest built with them), the sysroot from tools/cross/make-sysroot.sh (Debian's armel packages of SDL 1.2,
# SDL_ttf, SDL_gfx and libpng). CMAKE_SYSROOT may be given instead of SUBWAY_SYSROOT. Programs are linked against
# the toolchain's C library, so they need no symbol version newer than GLIBC_2.4 (the ARM EABI baseline); the
# sysroot's newer C library is what they run on under qemu-user, through tools/cross/emulate. The C++ runtime and
# SDL_gfx are linked statically into the executables, so that the device needs only its C library, SDL and SDL_ttf.

set(SUBWAY_SYSROOT "$ENV{SUBWAY_SYSROOT}" CACHE PATH "Root of Debian's armel packages (tools/cross/make-sysroot.sh)")
set(SUBWAY_TOOLCHAIN "$ENV{SUBWAY_TOOLCHAIN}" CACHE PATH "Root of the cross toolchain (tools/cross/make-toolchain.sh)")
# The conventional variable, when given, names the sysroot as well; given both, they must agree.
if(CMAKE_SYSROOT AND NOT SUBWAY_SYSROOT)
  set(SUBWAY_SYSROOT "${CMAKE_SYSROOT}" CACHE PATH "" FORCE)
elseif(CMAKE_SYSROOT AND NOT CMAKE_SYSROOT STREQUAL SUBWAY_SYSROOT)
  message(FATAL_ERROR "CMAKE_SYSROOT='${CMAKE_SYSROOT}' and SUBWAY_SYSROOT='${SUBWAY_SYSROOT}' differ; give one of them")
endif()
# try_compile projects read this file again and need the same answers.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SUBWAY_SYSROOT SUBWAY_TOOLCHAIN)
set(subway_cross_prefix "${SUBWAY_TOOLCHAIN}/usr/bin/arm-linux-gnueabi-")

if(NOT SUBWAY_SYSROOT OR NOT EXISTS "${SUBWAY_SYSROOT}/usr/include/SDL/SDL.h")
  message(FATAL_ERROR "SUBWAY_SYSROOT='${SUBWAY_SYSROOT}' is not an armel sysroot with SDL 1.2; "
                      "make one with tools/cross/make-sysroot.sh FOLDER and pass -DSUBWAY_SYSROOT=FOLDER/armel-bookworm")
endif()
if(NOT SUBWAY_TOOLCHAIN OR NOT EXISTS "${subway_cross_prefix}g++")
  message(FATAL_ERROR "SUBWAY_TOOLCHAIN='${SUBWAY_TOOLCHAIN}' is not a toolchain with ${subway_cross_prefix}g++; make one with "
                      "tools/cross/make-toolchain.sh FOLDER and pass -DSUBWAY_TOOLCHAIN=FOLDER/arm-linux-gnueabi-bullseye")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
# Debian's name of this userland, which the device package is named after.
set(SUBWAY_DEVICE_ARCH armel)
set(CMAKE_SYSROOT "${SUBWAY_SYSROOT}")

set(CMAKE_C_COMPILER "${subway_cross_prefix}gcc")
set(CMAKE_CXX_COMPILER "${subway_cross_prefix}g++")

# The processor and calling convention are these compilers' defaults, stated so that no other can slip in.
# The viewer's file offsets stay 32-bit as in Debian's armel packages: the fault library of the tests interposes
# the C library's functions under their plain names, which _FILE_OFFSET_BITS=64 would rename. The data kit, which
# lists folders, takes 64-bit ones (src/kit/CMakeLists.txt).
set(subway_arm_flags "-march=armv5te -marm -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${subway_arm_flags}")
# The C++ runtime is linked in (below), so no object of a compiler before GCC 7.1 meets ours and its
# notes on how such objects passed some arguments are only noise.
set(CMAKE_CXX_FLAGS_INIT "${subway_arm_flags} -Wno-psabi")
# The device's libstdc++, if it has one at all, is older than the one these compilers need. The sysroot's
# libraries were linked against its newer C library, whose symbol versions the toolchain's lacks: those are
# theirs to resolve at run time, against the device's C library (which is why a device needs SDL libraries
# built for its own C library).
# Both symbol hash tables: loaders before glibc 2.5 read only .hash, newer ones prefer .gnu.hash.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc -Wl,--as-needed -Wl,--allow-shlib-undefined -Wl,--hash-style=both")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--allow-shlib-undefined")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--allow-shlib-undefined")

# Libraries, headers and packages from the sysroot only; programs (pkg-config, readelf) from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# GoogleTest from the toolchain, built with its compilers and C++ runtime.
if(NOT DEFINED CACHE{GTest_DIR})
  set(GTest_DIR "${SUBWAY_TOOLCHAIN}/usr/arm-linux-gnueabi/lib/cmake/GTest" CACHE PATH "GoogleTest of the toolchain")
endif()

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${SUBWAY_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${SUBWAY_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${SUBWAY_SYSROOT}/usr/lib/pkgconfig:${SUBWAY_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/emulate;${SUBWAY_SYSROOT}")

# The Korean font is a file of the build machine that the tests and the data kit read at run time (qemu's -L
# falls back to the build machine's files for paths the sysroot lacks); finding it in the sysroot would fail.
set(subway_host_font /usr/share/fonts/truetype/baekmuk/gulim.ttf)
if(EXISTS "${subway_host_font}")
  foreach(font_variable SUBWAY_TEST_FONT KIT_FONT)
    if(NOT DEFINED CACHE{${font_variable}})
      set(${font_variable} "${subway_host_font}" CACHE FILEPATH "Korean TrueType font on the build machine")
    endif()
  endforeach()
endif()
