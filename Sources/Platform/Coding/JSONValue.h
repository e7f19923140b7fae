#pragma once

#include <nlohmann/json_fwd.hpp>

// The JSON value types declared without the parser and serializer behind them, for headers that
// only name values (coding functions of records, listings). Sources that build, read or write
// values include "Platform/Coding/JSON.h".
namespace platform::json {

// JSON values read from files and answers, and anything built where key order does not matter.
// An object keeps its keys sorted, so finding a key takes logarithmic time however large the
// object is (a vocabulary file holds a hundred thousand keys and more); its keys come out in
// sorted order.
using Value = nlohmann::json;

// JSON values written where the order of the keys matters: a record's coded form lists its
// fields in the order the record declares them. An object keeps its keys in the order they
// were written and searches them one by one, so nothing read from outside is parsed into it.
using OrderedValue = nlohmann::ordered_json;

}  // namespace platform::json
