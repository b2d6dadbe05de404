# CMake toolchain for the device: Debian's arm-linux-gnueabi cross compilers (ARMv5TE, EABI5, soft-float) and an armel sysroot.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=tools/cross/armel.cmake -DSUBWAY_SYSROOT=/path/to/armel-bookworm
#
# The sysroot comes from tools/cross/make-sysroot.sh (Debian's armel -dev packages of SDL 1.2, SDL_ttf, SDL_gfx,
# GoogleTest and libpng). Test programs run under qemu-user through tools/cross/emulate, which gives them an
# ARMv5TE processor and the sysroot's libraries. The C++ runtime is linked statically into the executables, so
# that the device needs only its C library and SDL's libraries.

set(SUBWAY_SYSROOT "$ENV{SUBWAY_SYSROOT}" CACHE PATH "Root of Debian's armel packages (tools/cross/make-sysroot.sh)")
set(SUBWAY_CROSS_PREFIX "arm-linux-gnueabi-" CACHE STRING "Prefix of the cross compilers and binutils")
# try_compile projects read this file again and need the same answers.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SUBWAY_SYSROOT SUBWAY_CROSS_PREFIX)

if(NOT SUBWAY_SYSROOT OR NOT EXISTS "${SUBWAY_SYSROOT}/usr/include/SDL/SDL.h")
  message(FATAL_ERROR "SUBWAY_SYSROOT='${SUBWAY_SYSROOT}' is not an armel sysroot with SDL 1.2; "
                      "make one with tools/cross/make-sysroot.sh FOLDER and pass -DSUBWAY_SYSROOT=FOLDER/armel-bookworm")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
set(CMAKE_SYSROOT "${SUBWAY_SYSROOT}")

set(CMAKE_C_COMPILER "${SUBWAY_CROSS_PREFIX}gcc")
set(CMAKE_CXX_COMPILER "${SUBWAY_CROSS_PREFIX}g++")

# The processor and calling convention are these compilers' defaults, stated so that no other can slip in.
# File offsets stay 32-bit as in Debian's armel packages: the fault library of the tests interposes the
# C library's functions under their plain names, which _FILE_OFFSET_BITS=64 would rename.
set(subway_arm_flags "-march=armv5te -marm -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${subway_arm_flags}")
set(CMAKE_CXX_FLAGS_INIT "${subway_arm_flags}")
# The device's libstdc++, if it has one at all, is older than the one these compilers need.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc -Wl,--as-needed")

# Libraries, headers and packages from the sysroot only; programs (pkg-config, readelf) from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${SUBWAY_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${SUBWAY_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${SUBWAY_SYSROOT}/usr/lib/pkgconfig:${SUBWAY_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/emulate;${SUBWAY_SYSROOT}")

# The Korean font is a file of the build machine that the tests and the kit's draw read at run time (qemu's -L
# falls back to the build machine's files for paths the sysroot lacks); finding it in the sysroot would fail.
set(subway_host_font /usr/share/fonts/truetype/baekmuk/gulim.ttf)
if(EXISTS "${subway_host_font}")
  foreach(font_variable SUBWAY_TEST_FONT MKDATA_FONT)
    if(NOT DEFINED CACHE{${font_variable}})
      set(${font_variable} "${subway_host_font}" CACHE FILEPATH "Korean TrueType font on the build machine")
    endif()
  endforeach()
endif()
