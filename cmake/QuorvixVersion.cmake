# quorvix/version.h, generated from the project version, for the CLI and for
# hosts (it is installed beside automation.h). Link quorvix_version to see it.
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in
               ${PROJECT_BINARY_DIR}/generated/quorvix/version.h @ONLY)
add_library(quorvix_version INTERFACE)
target_include_directories(quorvix_version INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
