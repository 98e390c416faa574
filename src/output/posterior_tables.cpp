/*
 * Writes the posterior run's CSV products: the chain, the kept samples and the predictive loads at
 * the points. ChainCsv keeps its stream between calls, so open must succeed before write_step, and
 * close ends the product. The other two writers open and close theirs in one call. Single writes
 * are not checked; the status comes from close_product.
 */
#include "output/posterior_tables.hpp"

Status ChainCsv::open(ProductFiles& product_files, const PosteriorSpace& sampled) {
  files = &product_files;
  space = sampled;
  out = open_product(product_files, "chain.csv");
  if (out == nullptr) return STATUS_FAILED;
  fputs("step,walker", out);
  for (int32_t j = 0; j < space.dimensions; j++)
    fprintf(out, ",%s", POSTERIOR_COLUMNS[space.parameter[j]]);
  fputs(",log_prior,log_likelihood,misfit\n", out);
  return STATUS_OK;
}

// Writes one row per walker, the coordinates turned to their parameters' own scale by
// natural_value.
void ChainCsv::write_step(int64_t step, const WalkerState* walkers, int32_t count) {
  for (int32_t w = 0; w < count; w++) {
    const WalkerState& s = walkers[w];
    fprintf(out, "%lld,%d", (long long)step, w);
    for (int32_t j = 0; j < space.dimensions; j++)
      fprintf(out, ",%.17g", natural_value(space, j, s.x[j]));
    fprintf(out, ",%.17g,%.17g,%.17g\n", s.log_prior, s.log_likelihood, s.misfit);
  }
}

Status ChainCsv::close() {
  FILE* f = out;
  // Cleared before the close, so the member no longer points to the stream whatever close_product
  // returns.
  out = nullptr;
  return close_product(f, *files);
}

Status write_posterior_samples_csv(ProductFiles& files, const PosteriorSpace& space,
                                   const KeptSamples& kept) {
  FILE* out = open_product(files, "posterior_samples.csv");
  if (out == nullptr) return STATUS_FAILED;
  int32_t coordinate[POSTERIOR_PARAMETERS];  // per parameter, its coordinate or -1
  for (int32_t p = 0; p < POSTERIOR_PARAMETERS; p++) coordinate[p] = -1;
  // Inverts space.parameter: if that is {2, 0}, coordinate[2] is 0, coordinate[0] is 1 and the
  // rest stay -1.
  for (int32_t j = 0; j < space.dimensions; j++) coordinate[space.parameter[j]] = j;
  // POSTERIOR_AGGREGATE serves as a column count here, which leaves out that column alone only
  // while it is the last parameter.
  const int32_t columns =
      coordinate[POSTERIOR_AGGREGATE] >= 0 ? POSTERIOR_PARAMETERS : POSTERIOR_AGGREGATE;
  fputs("step,walker", out);
  for (int32_t p = 0; p < columns; p++) fprintf(out, ",%s", POSTERIOR_COLUMNS[p]);
  fputc('\n', out);
  for (int64_t i = 0; i < kept.steps; i++)
    for (int32_t w = 0; w < kept.walkers; w++) {
      fprintf(out, "%lld,%d", (long long)(kept.first_step + i), w);
      for (int32_t p = 0; p < columns; p++) {
        const int32_t j = coordinate[p];
        // A parameter that was not sampled repeats its fixed value in each row.
        fprintf(out, ",%.17g",
                j < 0 ? space.fixed[p] : natural_value(space, j, kept.coordinate(j, w, i)));
      }
      fputc('\n', out);
    }
  return close_product(out, files);
}

Status write_predictive_csv(ProductFiles& files, const PointSet& pts,
                            const std::vector<PointPredictive>& predictive) {
  FILE* out = open_product(files, "predictive.csv");
  if (out == nullptr) return STATUS_FAILED;
  write_point_header(out, pts);
  fputs(",observed_kg_m2,model_at_best_kg_m2,model_p5_no_error_kg_m2,model_p50_no_error_kg_m2,"
        "model_p95_no_error_kg_m2\n",
        out);
  for (int32_t i = 0; i < pts.count; i++) {
    write_point_columns(out, pts, i);
    // `predictive` must hold an entry for each point, in the points' order.
    const PointPredictive& c = predictive[(size_t)i];
    fprintf(out, ",%.17g,%.17g,%.17g,%.17g,%.17g\n", pts.points[i].observed_mass, c.at_best, c.p5,
            c.p50, c.p95);
  }
  return close_product(out, files);
}
