// The bench's tables and JSON of one mode's measurement: times, stages, workload, throughput.
#pragma once

#include <cstdio>
#include <string>

#include "frame/frame.h"
#include "shell/measure.h"

// The processor's brand string from cpuid, trimmed ("unknown processor" where it has none).
std::string processorName();

// The timing table: its header, and one row per mode.
void printTimingHeader(std::FILE* out);
void printTimingRow(std::FILE* out, const ModeMeasurement& m);
// What the timing table's columns past the quartiles mean.
void printTimingLegend(std::FILE* out);
// The stage, workload and throughput tables of all measured modes.
void printStages(std::FILE* out, const ModeMeasurement* results, int count);
void printWorkload(std::FILE* out, const ModeMeasurement* results, int count);
// The blocks technique's own workload (row groups, blocks, their lanes) of the measurements that
// set rows up in groups; nothing where none did.
void printBlocksWorkload(std::FILE* out, const ModeMeasurement* results, int count);
void printThroughput(std::FILE* out, const ModeMeasurement* results, int count);
// The threads sweep: median, speed-up over one thread and parallel efficiency per thread count.
void printThreadsSweep(std::FILE* out, const ModeMeasurement* results, int count);
// One mode's JSON object (the keys of the modes array).
void writeModeJson(std::FILE* out, const ModeMeasurement& m);
