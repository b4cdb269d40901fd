kl_fuzz(pdftable SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdftable_fuzz.cpp DEPS pdfwriter)
