#pragma once
// The serial-number generator: the increment run of a base number and the numbers that follow
// it. Positions are 1-based, as the run edits show them.
#include <QString>
#include <QStringList>

namespace masterdata {

// The run of the base: its last digit ends it, the first non-digit before that starts it after
// itself; digits up to the first character start it at 1. Without a digit the run is the whole
// text (which the generator refuses).
void DetectSerialRun(const QString& base, int& start, int& end);

// count numbers: the base itself, then the run increased by 1 for each further number, padded
// with zeros to the run's width (a longer value keeps all its digits). Decimal text arithmetic,
// so a run of any length counts on without overflow. False when the run (start..end) is not all
// digits or lies outside the base.
bool GenerateSerials(const QString& base, int start, int end, int count, QStringList& out);

// The system batch number of a batch: the production date as yyyymmdd and the commodity ID.
QString SystemBatchNo(const QString& dateYmd, const QString& commodityId);

} // namespace masterdata
