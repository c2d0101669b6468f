# How a shipped program is compiled and linked; also used by the benchmark
# (bench/) for its bare starter, so that both are built alike.

# Small from the first line: no exception tables, no RTTI, nothing unused.
set(LAUNCHER_SHIPPED_FLAGS -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics -ffunction-sections -fdata-sections)
# Reproducible: no build path in the objects, no date macros (and, at the link,
# no time stamp in the PE header): two builds of one commit give the same bytes.
list(APPEND LAUNCHER_SHIPPED_FLAGS -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.
     -Wdate-time)

# The programs start at their own entry, LauncherEntry (program/entry.cpp) or
# GravaCaminhoEntry (installer/grava_caminho.cpp), not in the C runtime's
# start-up code; msvcrt.dll still provides the C functions they call. The
# i686 name carries its stdcall decoration.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(LAUNCHER_ENTRY_SYMBOL _LauncherEntry@0)
  set(GRAVA_CAMINHO_ENTRY_SYMBOL _GravaCaminhoEntry@0)
else()
  set(LAUNCHER_ENTRY_SYMBOL LauncherEntry)
  set(GRAVA_CAMINHO_ENTRY_SYMBOL GravaCaminhoEntry)
endif()
set(LAUNCHER_SHIPPED_LINK_OPTIONS -nostartfiles -Wl,-e,${LAUNCHER_ENTRY_SYMBOL} -s -Wl,--gc-sections
    -Wl,--no-insert-timestamp)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  # Windows XP refuses a program that asks for a later system (6.0, the
  # default of some linkers); pin the header to XP's 5.1.
  list(APPEND LAUNCHER_SHIPPED_LINK_OPTIONS
       -Wl,--major-os-version,5,--minor-os-version,1,--major-subsystem-version,5,--minor-subsystem-version,1)
endif()
