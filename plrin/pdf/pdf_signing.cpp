/*
 * Loads a signing key from PEM text or PKCS#12 bytes and puts a detached CMS signature into the
 * bytes of a finished PDF. Both readers return a key only after checking that it matches its
 * certificate, and report failures through an error text. FillSignature then works in place on the
 * written document: it finds the placeholders, writes the real byte range, signs everything
 * outside the contents string and writes the result there as hex. The length of the document must
 * not change on the way, because the byte range and the PDF's own offsets depend on it.
 */
#include "plrin/pdf/pdf_signing.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <utility>

namespace plr::in::pdf::signing {

namespace {

struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
struct DerFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The BIO reads the string's memory without copying it, so `bytes` must outlive the returned
// handle.
BioPtr MemoryBio(const std::string& bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

bool Belongs(const SigningKey& k, std::string& error) {
  if (X509_check_private_key(k.certificate.get(), k.key.get()) == 1) return true;
  // Empties the error queue, so that this mismatch is not reported by a later OpenSslError call
  // for some other failure.
  ERR_clear_error();
  error = "the private key does not belong to the certificate";
  return false;
}

}  // namespace

std::string OpenSslError() {
  // Takes the oldest entry in the queue, which is usually the cause rather than a follow-on error;
  // the rest is discarded.
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

std::optional<SigningKey> ReadPemKey(const std::string& certificate, const std::string& key,
                                     const std::string& password, const std::string& certificateName,
                                     const std::string& keyName, std::string& error) {
  SigningKey k;
  {
    const BioPtr in = MemoryBio(certificate);
    k.certificate.reset(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  }
  if (!k.certificate) {
    error = "cannot read the certificate " + certificateName + ": " + OpenSslError();
    return std::nullopt;
  }
  {
    const BioPtr in = MemoryBio(key);
    // The password callback argument is only read by OpenSSL.
    void* pw = password.empty() ? nullptr : const_cast<char*>(password.c_str());
    // With no callback given, OpenSSL takes the last argument as the null-terminated password.
    k.key.reset(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, pw) : nullptr);
  }
  if (!k.key) {
    ERR_clear_error();
    error = "cannot read the private key " + keyName + " (wrong password?)";
    return std::nullopt;
  }
  if (!Belongs(k, error)) return std::nullopt;
  return k;
}

std::optional<SigningKey> ReadPfxKey(const std::string& bytes, const std::string& password,
                                     const std::string& name, std::string& error) {
  // d2i_PKCS12 moves the pointer it is given past the bytes it has read, so it gets this local
  // one.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
  if (!p12) {
    ERR_clear_error();
    error = "cannot read the PKCS#12 file " + name;
    return std::nullopt;
  }
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const int parsed = PKCS12_parse(p12.get(), password.c_str(), &key, &certificate, &chain);
  // The raw results get their owners before the outcome is tested, so whatever was returned is
  // freed on the failure paths too. The chain may be null.
  SigningKey k{CertificatePtr(certificate), KeyPtr(key), ChainPtr(chain)};
  if (!parsed || !k.certificate || !k.key) {
    ERR_clear_error();
    error = "cannot open the PKCS#12 file " + name + " (wrong password?)";
    return std::nullopt;
  }
  if (!Belongs(k, error)) return std::nullopt;
  return k;
}

std::string FillSignature(std::string& bytes, const SigningKey& key) {
  const std::string ph = std::to_string(kByteRangePlaceholder);
  // The leading 0 of the range is left out of the marker; the brackets around it are looked for
  // separately.
  const std::string marker = ph + " " + ph + " " + ph;
  const auto rangeAt = bytes.find(marker);
  if (rangeAt == std::string::npos) return "the signature's byte range was not found in the written file";
  const auto open = bytes.rfind('[', rangeAt);
  const auto close = bytes.find(']', rangeAt);
  const std::string zeros(64, '0');
  // The contents string may stand on either side of the byte range in the dictionary, so the
  // search goes forward first and then back. 64 zeros are enough to recognise it; the full size is
  // checked below.
  auto contentsAt = bytes.find("<" + zeros, rangeAt);
  if (contentsAt == std::string::npos) contentsAt = bytes.rfind("<" + zeros, rangeAt);
  if (open == std::string::npos || close == std::string::npos || contentsAt == std::string::npos) {
    return "the signature's contents were not found in the written file";
  }
  const auto contentsEnd = bytes.find('>', contentsAt);
  if (contentsEnd == std::string::npos || contentsEnd - contentsAt - 1 != kSignatureBytes * 2) {
    return "the signature's contents have an unexpected size in the written file";
  }
  // The signed parts are [0, a) and [b, end), leaving out the hex string with its angle brackets.
  // With '<' at 1000, 32768 digits put '>' at 33769, so b is 33770; a file of 40000 bytes gives c
  // = 6230.
  const std::size_t a = contentsAt, b = contentsEnd + 1, c = bytes.size() - b;
  std::string range = "[0 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
  const std::size_t width = close - open;  // up to the closing bracket
  if (range.size() > width) return "the signature's byte range does not fit";
  // Padded with spaces to the old width, so that a and b stay right after the replacement. From
  // the replace on, `bytes` is changed even if signing fails.
  range.append(width - range.size(), ' ');
  bytes.replace(open, width, range);
  // Sign everything but the contents' hex string.
  const std::string signedData = bytes.substr(0, a) + bytes.substr(b);
  const BioPtr in = MemoryBio(signedData);
  // CMS_DETACHED keeps the document out of the signature, and CMS_BINARY stops OpenSSL from
  // converting line ends, which would change what is signed.
  const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(in ? CMS_sign(key.certificate.get(), key.key.get(),
                                                                    key.chain.get(), in.get(),
                                                                    CMS_DETACHED | CMS_BINARY)
                                                         : nullptr);
  if (!cms) return "cannot make the signature: " + OpenSslError();
  unsigned char* derBytes = nullptr;
  const int derLen = i2d_CMS_ContentInfo(cms.get(), &derBytes);
  const std::unique_ptr<unsigned char, DerFree> der(derBytes);
  if (derLen <= 0 || static_cast<std::size_t>(derLen) > kSignatureBytes) {
    return "the signature does not fit its reserved space";
  }
  static const char kHex[] = "0123456789abcdef";
  // Each byte becomes two digits after the '<': 0x30 is written as "30". The digits beyond the
  // signature stay '0', which keeps the string at its reserved length.
  for (std::size_t i = 0; i < static_cast<std::size_t>(derLen); ++i) {
    bytes[a + 1 + i * 2] = kHex[der.get()[i] >> 4];
    bytes[a + 2 + i * 2] = kHex[der.get()[i] & 0xF];
  }
  return {};
}

}  // namespace plr::in::pdf::signing
