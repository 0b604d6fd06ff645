# Installs a build into DESTDIR and checks the layout an installed app relies on:
#   cmake -DBUILD_DIR=<configured build> -DPREFIX=<its install prefix> -DDESTDIR=<folder>
#         -DSOURCE_DIR=<source tree> [-DCONFIGURE=ON] -P InstallCheck.cmake
# With CONFIGURE, BUILD_DIR is first configured for PREFIX (without tests) and only the app is
# built in it: a /usr install on Debian puts libraries under lib/<multiarch>.
if(CONFIGURE)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja
      -DCMAKE_INSTALL_PREFIX=${PREFIX} -DQUORVEX_BUILD_TESTS=OFF
      -DQUORVEX_BUILD_BENCHMARKS=OFF
    RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring for ${PREFIX} failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target quorvex5
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building the app for ${PREFIX} failed:\n${output}")
  endif()
endif()

file(REMOVE_RECURSE ${DESTDIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DESTDIR}
    ${CMAKE_COMMAND} --install ${BUILD_DIR}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(prefix ${DESTDIR}${PREFIX})
set(bindir ${prefix}/bin)
set(binaries ${bindir}/quorvex5)
if(NOT EXISTS ${binaries})
  message(FATAL_ERROR "missing after install: bin/quorvex5")
endif()
set(installed share/applications/quorvex5.desktop share/mime/packages/quorvex5-mime.xml
  share/metainfo/org.quorvex.Quorvex5.metainfo.xml share/icons/hicolor/scalable/apps/quorvex5.svg)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND installed share/icons/hicolor/${size}x${size}/apps/quorvex5.png)
endforeach()
foreach(path ${installed})
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()

# The app finds TDLib through the relative path the build compiled into it (AppPaths).
file(STRINGS ${BUILD_DIR}/generated/private-libraries.txt relative LIMIT_COUNT 1)
if(NOT EXISTS ${bindir}/${relative}/libtdjson.so)
  file(GLOB_RECURSE found RELATIVE ${prefix} ${DESTDIR}/*/libtdjson.so)
  message(FATAL_ERROR "the app looks for TDLib in ${relative} from its folder; installed: ${found}")
endif()
# Once the app loads TDLib the path is in the binary: it must be that one.
file(STRINGS ${binaries} carried REGEX "^\\.\\./.*quorvex5$")
foreach(path ${carried})
  if(NOT path STREQUAL relative)
    message(FATAL_ERROR "the binary looks in ${path}, the install put TDLib in ${relative}")
  endif()
endforeach()
message(STATUS "TDLib found at bin/${relative}/libtdjson.so")
# The transcript's web view is a module the app loads from the same folder (TranscriptViewModule).
if(NOT EXISTS ${bindir}/${relative}/quorvex5-transcript-web.so)
  file(GLOB_RECURSE found RELATIVE ${prefix} ${DESTDIR}/*/quorvex5-transcript-web.so)
  message(FATAL_ERROR "the app looks for its transcript module in ${relative} from its folder; "
    "installed: ${found}")
endif()

# Nothing of the build machine's source tree is compiled into the binary.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")
file(STRINGS ${binaries} leaks REGEX "${source_pattern}")
if(leaks)
  list(GET leaks 0 first)
  message(FATAL_ERROR "the binary holds the build machine's source path: ${first}")
endif()

file(READ ${prefix}/share/mime/packages/quorvex5-mime.xml mime)
foreach(glob "*.quorvexview" "*.QuorvexEmojis")
  string(FIND "${mime}" "${glob}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the MIME XML does not claim ${glob}")
  endif()
endforeach()
file(REMOVE_RECURSE ${DESTDIR})
