/*
 * Defines both run-wide objects in static storage, so base_name starts out empty.
 */
#include "converter/run.h"

char base_name[kBaseNameSize];
FieldTable field_table;
