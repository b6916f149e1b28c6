/*
 * Pins down the exact text the reporting functions print, and the message table behind it. The
 * printing tests run a report in a lambda handed to output_of and compare what comes back with the
 * whole expected text. The output stream is a setting shared by the whole program, so a test that
 * redirects it has to set it back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "engine/error_report.h"
#include "engine/test_support.h"

namespace {

// A number that no row of the table has, cast as only a caller bent on it can.
constexpr ErrorCode kNotInTable = static_cast<ErrorCode>(123);

TEST(E3report, PrintsMessageThenContextLines) {
  EXPECT_EQ(output_of([] { e3report(ErrorCode::overwritten_memory, "H4FREE", nullptr); }),
            "\nERROR: Overwritten Memory\nH4FREE\n");
  EXPECT_EQ(output_of([] { e3report(ErrorCode::out_of_memory, nullptr); }),
            "\nERROR: Out of Memory\n");
  EXPECT_EQ(
      output_of([] { e3report(ErrorCode::record_in_use, "T.DBF", "Record: ", "7", nullptr); }),
      "\nERROR: Record already in use, file\nT.DBF\nRecord: \n7\n");
}

TEST(E3report, TheSystemsReasonComesAfterTheContext) {
  EXPECT_EQ(output_of([] { e3report_errno(ErrorCode::reading_file, ENOENT, "cust.dta", nullptr); }),
            std::string("\nERROR: Reading from File\ncust.dta\n") + std::strerror(ENOENT) + "\n");
  EXPECT_EQ(output_of([] { e3report_errno(kNotInTable, EIO, nullptr); }),
            std::string(std::strerror(EIO)) + "\n");
}

TEST(E3report, GoesToStandardOutputUnlessSet) {
  EXPECT_EQ(e3output(), stdout);
  FILE* elsewhere = std::tmpfile();
  e3set_output(elsewhere);
  EXPECT_EQ(e3output(), elsewhere);
  // Null goes back in before the fclose, or later reports would write to a closed stream.
  e3set_output(nullptr);
  EXPECT_EQ(e3output(), stdout);
  std::fclose(elsewhere);
}

TEST(E3report, CodeOutsideTheTablePrintsOnlyTheContextAndSaysSoOnStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(output_of([] { e3report(kNotInTable, "only this", nullptr); }), "only this\n");
  // The list ends at once, so the output stays empty; the number still shows, signed, on standard
  // error.
  EXPECT_EQ(output_of([] { e3report(static_cast<ErrorCode>(-1), nullptr); }), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "e3report: code 123 is not in the table; its ERROR line is missing\n"
            "e3report: code -1 is not in the table; its ERROR line is missing\n");
}

TEST(E3report, TableHasFortyNineDistinctCodesWithMessages) {
  std::set<int> codes;
  for (const ErrorRow& row : error_table) {
    codes.insert(row.code);
    // ASSERT stops the test here, since a std::string must not be built from a null pointer.
    ASSERT_NE(row.message, nullptr);
    EXPECT_GT(std::string(row.message).size(), 0u);
  }
  // The set drops repeats, so a duplicate code lowers the count just as a lost row does.
  EXPECT_EQ(codes.size(), 49u);
  EXPECT_STREQ(e3message(520), "Expecting \",\" or \")\" while Evaluating Expression");
  EXPECT_STREQ(e3message(200), "File is not a Database:");
  EXPECT_EQ(e3message(999), nullptr);
}

}  // namespace
