// kelvor-sign: keygen, sign, pack and verify (see kUsage). Exit codes: 0 done (verify: the updater
// would take the package and sign would sign it), 1 refused or failed, 2 wrong usage.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/kelvor-sign/key_files.h"
#include "tools/kelvor-sign/package_contents.h"
#include "tools/kelvor-sign/package_file.h"
#include "tools/kelvor-sign/package_maker.h"
#include "tools/kelvor-sign/package_review.h"
#include "tools/kelvor-sign/package_signer.h"
#include "tools/kelvor-sign/release_history.h"
#include "update/exceptions.h"
#include "update/signature/base64.h"
#include "update/signature/release_number.h"

namespace {

// Runs one command per process: main hands the arguments to Run, which parses them, picks the
// command by name and operand count, and turns its result into the exit code. Sign and Pack differ
// in where the package bytes come from and share SignInto, which numbers, signs, checks and writes
// them under one lock. Verify writes no file and reports what the same checks find. Refusals
// travel as exceptions up to main, so a command that returns normally has finished its work.
constexpr char kUsage[] =
    "usage: kelvor-sign keygen NAME\n"
    "           write a new private key to NAME, its public key to NAME.pub\n"
    "       kelvor-sign pack PRODUCT_DIR PACKAGE NAME [OPTIONS]\n"
    "           make PACKAGE (kelvor.zip) of the contents of PRODUCT_DIR, checked and signed with NAME\n"
    "       kelvor-sign sign NAME PACKAGE [OPTIONS]\n"
    "           check PACKAGE as the updater would and add or replace its signature, in place\n"
    "       kelvor-sign verify NAME.pub PACKAGE\n"
    "           say what an updater built with NAME.pub would do with PACKAGE\n"
    "options of pack and sign:\n"
    "  --release N    sign release number N (default: the UTC date and time, YYYYMMDDHHMMSS, or one\n"
    "                 above the last number signed with NAME, kept in NAME.last-release)\n"
    "  --no-release   sign without a number, for updaters built before it\n"
    "  --allow-lower  sign a number below the last one signed with NAME or below the package's own\n"
    "                 (installations that have a higher one refuse the package)\n"
    "  --no-product   sign a package without kelvor.exe at its root\n"
    "  --updater-without-this-key\n"
    "                 sign a package whose updater (updater, updater.exe) was built without NAME's\n"
    "                 public key; installations that take it refuse later packages signed with NAME\n"
    "       kelvor-sign --help\n";

// The parsed call. An empty release with no_release false means that SignInto picks the number, so
// the two fields together tell "not given" from "sign without one".
struct Options {
  std::vector<std::string> operands;
  std::optional<std::uint64_t> release;
  bool no_release = false;
  bool allow_lower = false;
  bool no_product = false;
  bool updater_without_key = false;
};

// Thrown for arguments that do not make a call: the usage follows the text.
struct WrongUsage {
  std::string text;
};

// Splits what follows the command into operands and options, which may be mixed in any order.
// Whatever starts with two dashes is taken as an option, so a file named "--x" has to be given as
// "./--x".
Options ParseOptions(const std::vector<std::string>& args, bool takes_options) {
  Options options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) {
      options.operands.push_back(arg);
    } else if (!takes_options) {
      throw WrongUsage{};
    } else if (arg == "--release" && i + 1 < args.size() && !options.release) {
      // The next argument is consumed whatever it looks like. A second --release, or one at the
      // very end, fails the condition above and falls through to the plain usage error.
      options.release = update::ParseReleaseNumber(args[++i]);
      if (!options.release) {
        throw WrongUsage{
            "--release takes a whole number from 0 to 18446744073709551615 in decimal, "
            "without leading zeros, not \"" +
            args[i] + "\""};
      }
    } else if (arg == "--no-release" && !options.no_release) {
      options.no_release = true;
    } else if (arg == "--allow-lower") {
      options.allow_lower = true;
    } else if (arg == "--no-product") {
      options.no_product = true;
    } else if (arg == "--updater-without-this-key") {
      options.updater_without_key = true;
    } else {
      throw WrongUsage{};
    }
  }
  // Checked after the loop because the two may come in either order.
  if (options.release && options.no_release) throw WrongUsage{};
  return options;
}

std::string ReleaseText(const std::optional<std::uint64_t>& release) {
  return release ? "release " + std::to_string(*release)
                 : "without a release number (the first signature version)";
}

int Keygen(const std::string& name) {
  const std::string public_key = kelvor_sign::WriteNewKeyPair(name);
  std::cout << "Wrote the private key to " << kelvor_sign::QuotedPath(name)
            << " (keep it secret, outside the project) and the public key to "
            << kelvor_sign::QuotedPath(kelvor_sign::PublicKeyFile(name)) << ".\n"
            << "Build the updater with -DUPDATER_PUBLISHER_KEY=" << public_key << "\n";
  return 0;
}

void PrintWarnings(const std::vector<std::string>& warnings, const std::string& package_file) {
  for (const std::string& warning : warnings) {
    std::cout << "Warning: " << kelvor_sign::QuotedPath(package_file) << ": " << warning << ".\n";
  }
}

// Picks the package's number, signs it, checks the signed package as the updater would and writes
// it to output. Under the key's lock, so that signings at the same time take rising numbers; the
// number is kept beside the key after everything that can refuse, before the package is in place,
// so a refusal records nothing and a package never carries a number the record does not know.
std::optional<std::uint64_t> SignInto(const std::vector<std::uint8_t>& package, const std::string& key_file,
                                      const std::string& output, const Options& options) {
  // Declared first and so destroyed last: the lock outlives the staged file and covers everything
  // from reading the history to the rename.
  const kelvor_sign::ReleaseRecordLock lock(key_file);
  const kelvor_sign::SigningKey key = kelvor_sign::ReadSigningKey(key_file);
  const kelvor_sign::ReleaseHistory history = kelvor_sign::ReadReleaseHistory(key_file, package);
  std::optional<std::uint64_t> release = options.release;
  // The test is on the presence of a number, not its value, so "--release 0" counts as given and
  // is not replaced by the default.
  if (!release && !options.no_release) {
    release = kelvor_sign::DefaultRelease(kelvor_sign::CurrentDateTimeNumber(), history, key_file);
  }
  // The number may be empty here, after --no-release, and is passed on all the same. A default
  // number goes through this check like a given one.
  if (!options.allow_lower) kelvor_sign::RefuseLowerRelease(release, history, key_file, output);
  const std::vector<std::uint8_t> signed_package = kelvor_sign::SignPackage(package, key, output, release);
  // Reads the signed bytes rather than the input, so the checks below apply to exactly what is
  // written to output.
  const auto entries = kelvor_sign::ReadPackageContents(signed_package, output);
  if (!options.no_product) kelvor_sign::RequireProductProgram(entries, output);
  const kelvor_sign::PackageReview review =
      kelvor_sign::ReviewPackage(entries, update::Base64Encode(key.PublicKey()), options.updater_without_key);
  kelvor_sign::RefuseReviewed(review, output);
  // Writes and syncs the temporary file before the number is recorded, so a full disk or an
  // unwritable folder fails here and leaves the record as it was.
  kelvor_sign::StagedFile staged(output, signed_package, 0644);
  // Must stay between staging and Commit. If the rename then fails, the record holds a number that
  // no package carries, which leaves a gap but never a repeat. Signing without a number leaves the
  // record alone.
  if (release) kelvor_sign::WriteLastRelease(key_file, *release);
  staged.Commit();
  // Comes after Commit, so warnings are shown for a package that is in place and not for one that
  // was refused.
  PrintWarnings(review.warnings, output);
  return release;
}

int Sign(const Options& options) {
  const std::string& key_file = options.operands[0];
  const std::string& package_file = options.operands[1];
  // Comes before the read because opening a fifo could block for as long as nobody writes to it.
  kelvor_sign::RefuseIrregularFile(package_file);
  // The same path is input and output. That works because the whole package is in memory before
  // SignInto stages its replacement.
  const auto release = SignInto(kelvor_sign::ReadWholeFile(package_file), key_file, package_file, options);
  std::cout << "Signed " << kelvor_sign::QuotedPath(package_file) << ", " << ReleaseText(release) << ".\n";
  return 0;
}

int Pack(const Options& options) {
  const std::string& product_dir = options.operands[0];
  const std::string& package_file = options.operands[1];
  const std::string& key_file = options.operands[2];
  // Stops before the folder is read and compressed when the output cannot be replaced. A name
  // where nothing exists yet passes.
  kelvor_sign::RefuseIrregularFile(package_file);
  const kelvor_sign::MadePackage made = kelvor_sign::MakePackage(product_dir, package_file);
  const auto release = SignInto(made.bytes, key_file, package_file, options);
  // Reported once signing has succeeded, so a refused package prints its error without this list.
  for (const kelvor_sign::LeftOut& left_out : made.left_out) {
    std::cout << "Left out \"" << left_out.name << "\": " << left_out.reason << ".\n";
  }
  std::cout << "Made " << kelvor_sign::QuotedPath(package_file) << " of the contents of "
            << kelvor_sign::QuotedPath(product_dir) << ", signed, " << ReleaseText(release) << ".\n";
  return 0;
}

// What an updater built with the key does with the package, before and after the signature.
int Verify(const std::string& public_key_file, const std::string& package_file) {
  const kelvor_sign::PublicKeyBytes public_key = kelvor_sign::ReadPublicKey(public_key_file);
  const std::vector<std::uint8_t> package = kelvor_sign::ReadWholeFile(package_file);
  // The signature comes first, then the contents. Both calls have to return before anything is
  // printed, so a failure in either shows just its error and ends in exit code 1.
  const auto release = kelvor_sign::VerifyPackage(package, public_key, package_file);
  const auto entries = kelvor_sign::ReadPackageContents(package, package_file);
  std::cout << kelvor_sign::QuotedPath(package_file) << " is signed by this key, " << ReleaseText(release)
            << ".\nAn updater built with it writes:\n";
  for (const auto& entry : entries) {
    std::cout << "  " << entry.relative.generic_string() << (entry.is_directory ? "/" : "")
              << (entry.is_directory ? "" : " (" + std::to_string(entry.size) + " bytes)") << "\n";
  }
  if (release) {
    std::cout << "It refuses the package where the installed release (.kelvor-release) or its build's "
                 "UPDATER_RELEASE_FLOOR is above "
              << *release << ".\n";
  } else {
    std::cout << "Updaters that keep a release record refuse it once they have one, and so do builds "
                 "with UPDATER_RELEASE_FLOOR.\n";
  }
  // A package without the program may have been signed on purpose with --no-product, so the
  // exception becomes a note and does not change the exit code.
  try {
    kelvor_sign::RequireProductProgram(entries, package_file);
  } catch (const update::Exception& failure) {
    std::cout << "Note: " << failure.Message() << ".\n";
  }
  // The false stands where signing passes --updater-without-this-key, so the review here is the
  // one sign makes without that option.
  const kelvor_sign::PackageReview review =
      kelvor_sign::ReviewPackage(entries, update::Base64Encode(public_key), false);
  PrintWarnings(review.warnings, package_file);
  for (const std::string& refusal : review.refusals) {
    std::cout << "Refused by sign: " << kelvor_sign::QuotedPath(package_file) << ": " << refusal << ".\n";
  }
  // Warnings and the note above leave the code at 0; one refusal makes it 1.
  return review.refusals.empty() ? 0 : 1;
}

int Run(const std::vector<std::string>& args) {
  // With no arguments the command is empty, matches nothing below and ends as wrong usage.
  const std::string command = args.empty() ? "" : args[0];
  if ((command == "--help" || command == "-h") && args.size() == 1) {
    std::cout << kUsage;
    return 0;
  }
  const bool signs = command == "sign" || command == "pack";
  // Options are parsed before the command is known to exist, and for anything but sign and pack an
  // option is already wrong usage.
  const Options options = ParseOptions(args, signs);
  // The counts compared below are what allow Sign, Pack and the other commands to index operands
  // without checking.
  const std::size_t operands = options.operands.size();
  if (command == "keygen" && operands == 1) return Keygen(options.operands[0]);
  if (command == "sign" && operands == 2) return Sign(options);
  if (command == "pack" && operands == 3) return Pack(options);
  if (command == "verify" && operands == 2) return Verify(options.operands[0], options.operands[1]);
  throw WrongUsage{};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const WrongUsage& wrong) {
    // The text is empty when the arguments just do not fit a command; then the usage alone is
    // printed.
    if (!wrong.text.empty()) std::cerr << "kelvor-sign: " << wrong.text << "\n";
    std::cerr << kUsage;
    return 2;
  } catch (const update::Exception& failure) {
    std::cerr << "kelvor-sign: " << failure.Message() << "\n";
  } catch (const std::exception& failure) {
    std::cerr << "kelvor-sign: " << failure.what() << "\n";
  }
  // Reached from the two handlers above, which print their message and fall through; wrong usage
  // has already returned 2.
  return 1;
}
