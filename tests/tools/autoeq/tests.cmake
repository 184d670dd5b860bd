# The AutoEq converter's band library, loaded as the converter loads it.
vz_glob_tests(tools/autoeq DEPENDS vz2_band_response
              DEFINES VZ_BAND_RESPONSE_LIB="$<TARGET_FILE:vz2_band_response>")
target_link_libraries(test_tools_autoeq_band_response_test PRIVATE ${CMAKE_DL_LIBS})
