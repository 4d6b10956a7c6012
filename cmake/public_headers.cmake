# corvalis_public_headers(TARGET LAYER HEADER...)
#
# Makes the listed headers of the current source folder the only ones other
# targets can include, as "LAYER/HEADER": they are linked into a folder of
# their own in the build tree, and that folder, not the source tree, is what
# TARGET gives its users. The target's own sources include their neighbours
# by bare name, as before.
function(corvalis_public_headers target layer)
  set(root ${PROJECT_BINARY_DIR}/public/${target})
  # Made afresh at every configure, so a header taken off the list is gone.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${layer})
  foreach(header IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${layer}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
