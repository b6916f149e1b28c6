/*
 * Gives the run-wide variables their one definition and starting values.
 */
#include "converter/run.h"

char base_name[kBaseNameSize];
FieldTable field_table;
bool show_record_count = true;
