/*
 * Diverts GDAL's error messages to an object for as long as it lives and keeps the text of the
 * first failure. GDAL stacks its handlers, so nested objects must go in the reverse order of their
 * making.
 */
#include "output/gdal_errors.hpp"

#include <cpl_error.h>
#include <gdal.h>

namespace {

void CPL_STDCALL hold(CPLErr kind, CPLErrorNum, const char* message) {
  // Warnings end here, neither recorded nor printed.
  if (kind != CE_Failure && kind != CE_Fatal) return;
  auto* errors = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
  if (errors != nullptr) errors->report(message);
}

}  // namespace

GdalErrors::GdalErrors() {
  CPLErrorReset();
  CPLPushErrorHandlerEx(hold, this);
}

GdalErrors::~GdalErrors() { CPLPopErrorHandler(); }

void GdalErrors::report(const char* message) {
  if (!failed_) first_ = message != nullptr ? message : "";
  failed_ = true;
}

std::string GdalErrors::first() const { return first_.empty() ? "unknown error" : first_; }

void ready_gdal() { GDALAllRegister(); }
