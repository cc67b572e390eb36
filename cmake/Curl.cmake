# The assistant's HTTPS exchange needs libcurl with the c-ares resolver and
# OpenSSL 3; Debian ships only the threaded-resolver build, so make our own
# once per build tree from Debian's curl source, which scripts/install-deps.sh
# fetches (configuring never uses the network).
set(ZEL_CURL_SOURCE_DIR "/usr/local/src/zelvox/curl" CACHE PATH
    "Debian's curl source package, as scripts/install-deps.sh fetches it")
if(NOT EXISTS "${ZEL_CURL_DIR}/lib/libcurl.a")
    message(STATUS "Building libcurl with c-ares into ${ZEL_CURL_DIR} (once)")
    execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/build-curl.sh" "${ZEL_CURL_DIR}" "${ZEL_CURL_SOURCE_DIR}"
                    RESULT_VARIABLE zel_curl_result)
    if(NOT zel_curl_result EQUAL 0)
        message(FATAL_ERROR "Building the c-ares libcurl failed (scripts/build-curl.sh)")
    endif()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(ZEL_CARES REQUIRED IMPORTED_TARGET libcares)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

add_library(zel_curl STATIC IMPORTED GLOBAL)
set_target_properties(zel_curl PROPERTIES
    IMPORTED_LOCATION "${ZEL_CURL_DIR}/lib/libcurl.a"
    INTERFACE_INCLUDE_DIRECTORIES "${ZEL_CURL_DIR}/include"
    INTERFACE_COMPILE_DEFINITIONS "CURL_STATICLIB")
target_link_libraries(zel_curl INTERFACE PkgConfig::ZEL_CARES OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
