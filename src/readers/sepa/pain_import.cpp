// Placeholder until the pain imports land; the job runner reports them as not supported.
#include "readers/sepa/pain_import.h"

#include "store/not_available.h"

namespace tallymar::sepa {
void ImportPain001(const std::filesystem::path&) { throw NotAvailable("pain.001 import"); }
void ImportPain008(const std::filesystem::path&) { throw NotAvailable("pain.008 import"); }
}  // namespace tallymar::sepa
