/*
 * Takes a generator from open to close, and hands the listing its options.
 */
#include "generators/outputwriter.h"

void RunGenerator(CGenerator& generator, const std::string& fileName,
                  CSetAsideFile* earlier) {
  generator.Open(fileName, earlier);
  generator.Generate();
  // Not reached when Generate throws, so an unfinished file is not put in place here.
  generator.Close();
}

void ConfigureListing(CLstGenerator& generator, const CListingSettings& settings) {
  generator.SetPageLength(static_cast<int32_t>(settings.pageLength));
  generator.SetNoTables(settings.noTables);
}
