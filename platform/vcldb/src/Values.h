// Conversions of database values, shared by fields and parameters.
#pragma once

#include <cstdint>
#include <string>

#include "vcldb/DB.h"

namespace vcldb_detail {

// Owner names the value in error messages: "field 'Amount' of Query1".
std::string ValueAsString(const TDBValue& V, TFieldType Type);
std::int64_t ValueAsLargeInt(const TDBValue& V, TFieldType Type, const std::string& Owner);
std::int32_t ValueAsInteger(const TDBValue& V, TFieldType Type, const std::string& Owner);
double ValueAsFloat(const TDBValue& V, TFieldType Type, const std::string& Owner);
bool ValueAsBoolean(const TDBValue& V, const std::string& Owner);
TDateTime ValueAsDateTime(const TDBValue& V, const std::string& Owner);

bool IsDateTimeType(TFieldType Type);
bool IsIntegerType(TFieldType Type);
bool IsFloatType(TFieldType Type);

// The shortest text that reads back as the same double ("0.1", "2500").
std::string FormatDouble(double Value);

// The component's name for messages, or its class name when it has none.
std::string ComponentLabel(const TComponent* Component);

}  // namespace vcldb_detail
