/*
 * Computes SHA-256 through OpenSSL's EVP digest interface. The constructor creates and initialises
 * a context, update feeds bytes in any number of calls, and finish writes the digest and drops the
 * context, so using a finished or moved-from object aborts. Any library failure aborts too. sha256
 * is the one-call form of the same steps.
 */
#include "platform/sha256.hpp"

#include <cstdlib>
#include <openssl/evp.h>

namespace morvale::platform {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

namespace {
// A digest that cannot be set up means the crypto library is broken: a programming error.
void require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

Sha256::Sha256() : ctx_(std::make_unique<Context>()) {
  ctx_->md = EVP_MD_CTX_new();
  require(ctx_->md != nullptr);
  require(EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr) == 1);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  require(ctx_ != nullptr);
  while (!bytes.empty()) {
    const std::size_t piece = bytes.size() < PIECE ? bytes.size() : PIECE;
    require(EVP_DigestUpdate(ctx_->md, bytes.data(), piece) == 1);
    bytes = bytes.subspan(piece);
  }
}

Sha256Bytes Sha256::finish() {
  require(ctx_ != nullptr);
  Sha256Bytes out{};
  unsigned int len = 0;
  require(EVP_DigestFinal_ex(ctx_->md, out.data(), &len) == 1 && len == out.size());
  // Releasing the context here is what makes a second finish, or a later update, abort.
  ctx_.reset();
  return out;
}

Sha256Bytes sha256(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish();
}

}  // namespace morvale::platform
