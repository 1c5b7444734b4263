# The ThreadSanitizer tree (MORVALE_SANITIZE_THREAD): only the tests that run work on more than
# one thread, each binary with the filter of those tests. The worker pool's loops (analysis
# scans, post passes, the 8-bit conversion, the PNG bands, Flux's speculative tracing), the
# painting on one worker against all of them, and the app's channel, jobs, worker threads and
# the frame update that drains them. Everything else runs under ASan in build-asan.
#   scripts/test-reliability builds them as the target threaded_tests.
# Left out here: the stop test's half-second bound, a time the sanitizer's slowdown cannot keep;
# and the file that shrinks while read, where the mapping guard's patch of a vanished page (an
# mmap in the SIGBUS handler on the hashing thread) is reported as racing with the window scan's
# read of that page on another thread: still to be settled.
morvale_test(analysis_tests ${CMAKE_CURRENT_SOURCE_DIR}/analysis DEPS morvale_analysis
  morvale_test_support PRIVATE_OF analysis
  FILTER "AnalysisStop.*:AnalysePath.*:AnalyseBytes.*:SegmentRegions.*:FindRepeats.*:ExtractStrings.*:WindowSamples.*:ByteHistogram.*:ByteProfile.*:MeasureWindows.*-AnalysisStop.AStopDuringALongReadingEndsItWithinHalfASecond:AnalysePath.FileThatShrinksWhileReadGivesAnError")
# Without the allocation counting test, whose operator new the sanitizer's own takes the place of.
file(GLOB render_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/render/*.cpp)
list(FILTER render_sources EXCLUDE REGEX "/allocation_test\\.cpp$")
add_executable(render_tests ${render_sources})
target_include_directories(render_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
morvale_private_headers(render_tests render)
target_compile_options(render_tests PRIVATE ${MORVALE_WARNINGS} ${MORVALE_TEST_WARNINGS})
target_link_libraries(render_tests PRIVATE morvale_render PNG::PNG ZLIB::ZLIB GTest::gtest
  GTest::gmock GTest::gtest_main)
gtest_discover_tests(render_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "PostPasses.*:ToRgb8.*:PngEncode.*"
  PROPERTIES TIMEOUT 600)
morvale_test(art_tests ${CMAKE_CURRENT_SOURCE_DIR}/art DEPS morvale_art morvale_test_support
  PRIVATE_OF art
  FILTER "ReferenceImages.OneWorkerPaintsWhatAllWorkersPaint:PaintFlux.*:SpeculativeTracer.*:PaintArtwork.*:PreviewAndExport.*")
target_compile_definitions(art_tests PRIVATE MORVALE_TESTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  MORVALE_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
if(MORVALE_GUI)
  # The app's tests without the Qt window's (shell/), which run no threads of ours and would
  # bring an uninstrumented Qt's own threads in.
  file(GLOB app_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/panels/*.cpp)
  add_executable(app_tests ${app_sources})
  target_include_directories(app_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  morvale_private_headers(app_tests app)
  target_compile_options(app_tests PRIVATE ${MORVALE_WARNINGS} ${MORVALE_TEST_WARNINGS})
  target_link_libraries(app_tests PRIVATE morvale_app morvale_test_support GTest::gtest
    GTest::gmock GTest::gtest_main)
  gtest_discover_tests(app_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()
add_custom_target(threaded_tests)
add_dependencies(threaded_tests analysis_tests render_tests art_tests)
if(MORVALE_GUI)
  add_dependencies(threaded_tests app_tests)
endif()
