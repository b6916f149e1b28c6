#include "converter/run.h"

char base_name[kBaseNameSize];
FieldTable field_table;
char data_record[kRecordBufferSize];
