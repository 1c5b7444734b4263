# Read by CTest after the discovered tests: these measure how soon work ends after a stop, so
# they run alone rather than beside a full machine's worth of other tests.
set_tests_properties(AnalysisStop.AStopDuringALongReadingEndsItWithinHalfASecond
                     AnalysisStop.AStopWhileTheStructureIsReadEndsTheAnalysisWithinHalfASecond
                     PROPERTIES RUN_SERIAL TRUE)
