# The editor page: tools/page/build-page.mjs puts the page's sources and the
# pinned libraries (plugin/webui/page/node_modules, installed by
# scripts/setup) into one HTML document and writes it as generated C++ into
# the build folder. Any change to a page source rebuilds it.
find_program(VZ_NODE node REQUIRED)

set(VZ_PAGE_DIR ${PROJECT_SOURCE_DIR}/plugin/webui/page)
set(VZ_PAGE_OUT ${PROJECT_BINARY_DIR}/page)
set(VZ_PAGE_HTML ${VZ_PAGE_OUT}/page.html CACHE INTERNAL "The built editor page, as the web view receives it")
set(VZ_PAGE_CPP ${VZ_PAGE_OUT}/EmbeddedPageData.cpp)
file(GLOB VZ_PAGE_SOURCES CONFIGURE_DEPENDS ${VZ_PAGE_DIR}/src/*)

add_custom_command(
  OUTPUT ${VZ_PAGE_HTML} ${VZ_PAGE_CPP}
  COMMAND ${VZ_NODE} ${PROJECT_SOURCE_DIR}/tools/page/build-page.mjs
          --src ${VZ_PAGE_DIR}/src --html ${VZ_PAGE_HTML} --cpp ${VZ_PAGE_CPP}
  DEPENDS ${VZ_PAGE_SOURCES} ${PROJECT_SOURCE_DIR}/tools/page/build-page.mjs ${VZ_PAGE_DIR}/package-lock.json
  COMMENT "Building the editor page"
  VERBATIM)
add_custom_target(vz_page DEPENDS ${VZ_PAGE_HTML} ${VZ_PAGE_CPP})

# vz_page_data(<target>): compiles the page's data into <target>.
function(vz_page_data target)
  target_sources(${target} PRIVATE ${VZ_PAGE_CPP})
  add_dependencies(${target} vz_page)
endfunction()
