#pragma once
// "Storage_model/getstoragereportE": one operation for every report kind, told apart by the
// query's QryType. Each kind registers its handler with the right it needs.
#include "OpRegistry.h"

#include <string>

namespace ops {

struct StorageReportKind {
    std::string qryType;
    Right right;       // checked before the handler runs
    OpHandler handler; // receives the whole query as ctx.args
};

struct StorageReportRegistrar {
    explicit StorageReportRegistrar(StorageReportKind kind);
};

} // namespace ops
