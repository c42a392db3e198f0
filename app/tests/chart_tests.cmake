rilo_add_test(tst_uchart SOURCES tst_uchart.cpp LIBS rilo_app)
