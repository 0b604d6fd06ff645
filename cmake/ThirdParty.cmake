# The pinned npm packages (TDLib's JSON client and the Lottie web player) live in
# third_party/node_modules; install them when a fresh checkout has none.
set(QUORVEX_NODE_MODULES ${CMAKE_SOURCE_DIR}/third_party/node_modules)

# The pinned TDLib package ships one prebuilt library per platform; glibc Linux has two.
set(QUORVEX_TDLIB_PLATFORMS x86_64 linux-x64-glibc amd64 linux-x64-glibc
  aarch64 linux-arm64-glibc arm64 linux-arm64-glibc)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" QUORVEX_ARCHITECTURE)
list(FIND QUORVEX_TDLIB_PLATFORMS "${QUORVEX_ARCHITECTURE}" at)
if(at EQUAL -1 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "The pinned TDLib package has no library for ${CMAKE_SYSTEM_NAME} on the "
    "${CMAKE_SYSTEM_PROCESSOR} architecture; Quorvex 5 builds on Linux for x86_64 and aarch64.")
endif()
math(EXPR at "${at} + 1")
list(GET QUORVEX_TDLIB_PLATFORMS ${at} QUORVEX_TDLIB_PLATFORM)
set(QUORVEX_TDJSON_SOURCE ${QUORVEX_NODE_MODULES}/@prebuilt-tdlib/${QUORVEX_TDLIB_PLATFORM}/libtdjson.so)
set(QUORVEX_LOTTIE_SOURCE ${QUORVEX_NODE_MODULES}/lottie-web/build/player/lottie_light.min.js)

if(NOT EXISTS ${QUORVEX_TDJSON_SOURCE} OR NOT EXISTS ${QUORVEX_LOTTIE_SOURCE})
  find_program(NPM_PROGRAM npm REQUIRED)
  message(STATUS "Installing the pinned npm packages in third_party/")
  execute_process(COMMAND ${NPM_PROGRAM} install --no-audit --no-fund
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/third_party RESULT_VARIABLE npm_result)
  if(NOT npm_result EQUAL 0 OR NOT EXISTS ${QUORVEX_TDJSON_SOURCE})
    message(FATAL_ERROR "npm install in third_party/ failed; libtdjson.so is missing")
  endif()
endif()

# <build>/<library dir>/quorvex5/libtdjson.so, refreshed when the package changes.
set(QUORVEX_TDJSON ${QUORVEX_PRIVATE_LIB_DIR}/libtdjson.so)
add_custom_command(OUTPUT ${QUORVEX_TDJSON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEX_PRIVATE_LIB_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORVEX_TDJSON_SOURCE} ${QUORVEX_TDJSON}
  DEPENDS ${QUORVEX_TDJSON_SOURCE}
  COMMENT "Copying libtdjson.so into ${QUORVEX_PRIVATE_LIB_RELATIVE}")
add_custom_target(quorvex_tdjson ALL DEPENDS ${QUORVEX_TDJSON})

# Info.json: the bundle keys, with number, text and boolean kept apart. Keys without a
# value are left out rather than written empty.
set(info "{\n  \"CFBundleShortVersionString\": \"${PROJECT_VERSION}\"")
if(NOT QUORVEX_BUILD_NUMBER STREQUAL "")
  string(APPEND info ",\n  \"CFBundleVersion\": \"${QUORVEX_BUILD_NUMBER}\"")
endif()
if(NOT QUORVEX_TELEGRAM_API_ID STREQUAL "")
  if(NOT QUORVEX_TELEGRAM_API_ID MATCHES "^[0-9]+$")
    message(FATAL_ERROR "QUORVEX_TELEGRAM_API_ID must be a number")
  endif()
  string(APPEND info ",\n  \"TelegramAPIID\": ${QUORVEX_TELEGRAM_API_ID}")
endif()
if(NOT QUORVEX_TELEGRAM_API_HASH STREQUAL "")
  string(APPEND info ",\n  \"TelegramAPIHash\": \"${QUORVEX_TELEGRAM_API_HASH}\"")
endif()
if(QUORVEX_DEVELOPMENT_BUILD)
  string(APPEND info ",\n  \"QuorvexDevelopmentBuild\": true")
else()
  string(APPEND info ",\n  \"QuorvexDevelopmentBuild\": false")
endif()
string(APPEND info "\n}\n")
set(QUORVEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${QUORVEX_GENERATED_DIR}/Info.json CONTENT "${info}")
