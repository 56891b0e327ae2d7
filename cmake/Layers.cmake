# One static library per layer. A layer's code sees the tree through a folder of links that holds
# only itself and the layers it links, so an include that runs the wrong way fails to build.
set(ORVANTHE_VIEWS ${CMAKE_BINARY_DIR}/layer-views)

# orvanthe_view(view path ...): a folder `view` in which each repository path (a file or a
# folder) appears at its own place.
function(orvanthe_view view)
  foreach(path IN LISTS ARGN)
    set(link ${ORVANTHE_VIEWS}/${view}/${path})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${link})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${link} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# orvanthe_layer(name DIR dir [EXCLUDE regex] [SEES view] [SHOWS view] [DEPS target ...])
# The sources under `dir` become library `name`. Its own code includes through view SEES (by
# default a view of `dir` alone); the layers above it include through SHOWS (by default the
# same view). DEPS are the layers and libraries beneath it.
function(orvanthe_layer name)
  cmake_parse_arguments(L "" "DIR;EXCLUDE;SEES;SHOWS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${L_DIR}/*.cpp)
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  if(NOT L_SEES)
    set(L_SEES ${name})
    orvanthe_view(${name} ${L_DIR})
  endif()
  if(NOT L_SHOWS)
    set(L_SHOWS ${L_SEES})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PRIVATE ${ORVANTHE_VIEWS}/${L_SEES}
                                     INTERFACE ${ORVANTHE_VIEWS}/${L_SHOWS})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  orvanthe_warnings(${name})
endfunction()
