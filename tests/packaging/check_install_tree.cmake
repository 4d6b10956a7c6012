# Installs the build into PREFIX and checks that every file a desktop and a
# package manager look for is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    bin/corvalis
    bin/corvalis-find
    share/man/man1/corvalis.1
    share/man/man1/corvalis-find.1
    share/applications/corvalis.desktop
    share/metainfo/example.hexfield.Corvalis.metainfo.xml
    share/icons/hicolor/scalable/apps/corvalis.svg)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/corvalis.png)
endforeach()

foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
