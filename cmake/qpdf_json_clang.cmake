# clang (14 to 19) cannot compile qpdf 11's <qpdf/JSON.hh> in C++20 with libstdc++ 12: the defaulted
# virtual destructor of JSON::JSON_array is checked for constexpr where the class is declared, which
# instantiates the (constexpr) destructor of its std::vector<JSON> while JSON is still incomplete;
# g++ leaves it until it is used. Under clang the build gets a copy of the installed header whose
# only change is that destructor, declared inline there (so that it does not become the class's key
# function: the vtable stays in libqpdf) and defaulted after the class, found before the installed
# one by every include of <qpdf/JSON.hh>. A qpdf whose header reads otherwise is used as installed.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()
find_file(PLR_QPDF_JSON_HEADER qpdf/JSON.hh)
if(NOT PLR_QPDF_JSON_HEADER)
  return()
endif()
file(READ ${PLR_QPDF_JSON_HEADER} text)
set(declared "        virtual ~JSON_array() = default;")
set(class_end "    std::shared_ptr<Members> m;\n};")
string(FIND "${text}" "${declared}" at_declared)
string(FIND "${text}" "${class_end}" at_end)
if(at_declared LESS 0 OR at_end LESS 0)
  return()
endif()
string(REPLACE "${declared}" "        inline virtual ~JSON_array();" text "${text}")
string(REPLACE "${class_end}" "${class_end}\ninline JSON::JSON_array::~JSON_array() = default;" text "${text}")
set(dir ${PROJECT_BINARY_DIR}/qpdf-clang)
# Written through a scratch file so the copy keeps its time stamp while the installed header is
# unchanged (no rebuild of the PDF sources at every configure).
file(WRITE ${dir}/JSON.hh.new "${text}")
configure_file(${dir}/JSON.hh.new ${dir}/qpdf/JSON.hh COPYONLY)
include_directories(BEFORE SYSTEM ${dir})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLR_QPDF_JSON_HEADER})
