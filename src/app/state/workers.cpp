/*
 * Starts the three kinds of background job: reading a file into an analysis, painting a preview,
 * and exporting a full-resolution PNG. Each runs on a thread counted by state.workers. The thread
 * gets a work struct by value holding a cloned sender, the job's progress and cancel flag, a
 * repaint handle and the job id. When it finishes it sends one message tagged with that id and
 * requests a repaint, so the UI thread drains the message and keeps it only if the id is still
 * current. Starting a newer painting or file sets the old job's cancel flag.
 */
#include "app/state/workers.hpp"

#include <new>
#include <string>
#include <utility>

#include "analysis/analysis.hpp"
#include "app/state/spawn.hpp"
#include "art/export.hpp"
#include "art/paint.hpp"
#include "platform/file_write.hpp"
#include "platform/message_text.hpp"
#include "render/post.hpp"
#include "render/rgb8.hpp"

namespace morvale::app {

namespace {

// During an export, painting fills the progress bar from 0 to 0.9; for example, halfway through
// painting shows 0.45. Encoding is then shown at 0.92.
constexpr float EXPORT_PAINT_SHARE = 0.9f;
constexpr float EXPORT_ENCODING_FRACTION = 0.92f;

struct AnalysisWork {
  Sender<WorkerMessage> tx;
  std::filesystem::path path;
  std::shared_ptr<JobProgress> progress;
  RepaintHandle repaint;
  std::uint64_t job_id;
  // This stop flag is shared by every analysis and is not the job's own cancel flag, so a
  // superseded analysis runs to its end and its message is dropped by id.
  std::shared_ptr<const std::atomic<bool>> stop;  // the state's stop_reading
};

struct PaintingWork {
  Sender<WorkerMessage> tx;
  art::ArtSettings settings;
  std::shared_ptr<JobProgress> progress;
  RepaintHandle repaint;
  SharedAnalysis analysis;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::uint64_t job_id;
};

struct ExportWork {
  Sender<WorkerMessage> tx;
  std::filesystem::path path;
  art::ArtSettings settings;
  std::shared_ptr<JobProgress> progress;
  RepaintHandle repaint;
  SharedAnalysis analysis;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::uint64_t long_side;
  std::uint64_t job_id;
};

void analysis_thread(AnalysisWork work) {
  // Capturing work by reference is sound here because the callback is only used inside
  // analyse_path, which returns before work goes out of scope.
  const analysis::AnalysisProgress analysis_progress = [&](float fraction, std::string_view stage) {
    set_progress(*work.progress, fraction, stage);
    work.repaint->request_repaint();
  };
  auto analysed =
      analysis::analyse_path(work.path, analysis_progress, platform::StopRequest(*work.stop));
  // The result starts as an empty error and is overwritten on both branches below.
  AnalysisDone done{.result = std::unexpected(std::string()), .job_id = work.job_id};
  if (analysed) {
    // The analysis is held through a shared pointer to const, so the painting and export threads
    // can share it with the state.
    done.result = std::make_shared<const analysis::Analysis>(std::move(*analysed));
  } else {
    done.result = std::unexpected(std::move(analysed.error()));
  }
  work.tx.send(std::move(done));
  work.repaint->request_repaint();
}

// Expands packed RGB to RGBA with full alpha. A 2 x 2 image goes from 12 bytes to 16.
RgbaImage rgba_from_rgb8(const render::Rgb8Image& rgb) {
  RgbaImage image{.width = rgb.width, .height = rgb.height, .pixels = {}};
  const std::size_t count = rgb.width * rgb.height;
  image.pixels.resize(count * 4);
  const std::uint8_t* in = rgb.bytes.data();
  std::uint8_t* out = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
  }
  return image;
}

// The preview's pixels, or the message when there is no memory for them.
std::expected<RgbaImage, std::string> preview_image(const render::Canvas& canvas,
                                                    const analysis::Analysis& analysis) {
  // An allocation failure in either the conversion or the RGBA copy becomes a message naming the
  // canvas size, rather than an exception escaping the thread.
  try {
    const render::Rgb8Image rgb = render::to_rgb8(canvas, render::OUTPUT_GRAIN,
                                                  analysis.data_seed ^ render::OUTPUT_GRAIN_SALT);
    return rgba_from_rgb8(rgb);
  } catch (const std::bad_alloc&) {
    return std::unexpected("not enough memory to show the " + std::to_string(canvas.width) + " x " +
                           std::to_string(canvas.height) + " preview");
  }
}

void painting_thread(PaintingWork work) {
  const art::PaintProgress painting_progress = [&](float fraction) {
    set_progress(*work.progress, fraction, "painting");
    work.repaint->request_repaint();
  };
  art::PaintResult canvas = art::paint_artwork(
      *work.analysis, work.settings, art::PREVIEW_LONG_SIDE, *work.cancel, painting_progress);
  // Cancelled: a newer painting or a newer file took over.
  if (!canvas && canvas.error().stop == art::PaintStop::Cancelled) return;
  // A paint failure other than cancellation still sends a message, carrying the error text, so the
  // UI can report it.
  std::expected<RgbaImage, std::string> image =
      canvas ? preview_image(*canvas, *work.analysis) : std::unexpected(canvas.error().message);
  canvas = std::unexpected(art::PaintFailure{});  // the canvas is released before the send
  work.tx.send(PreviewDone{.result = std::move(image), .job_id = work.job_id});
  work.repaint->request_repaint();
}

// The toast names the file, escaped, as the command-line tool does.
std::string write_failure(const std::filesystem::path& target, const platform::WriteError& error) {
  if (error.os_error == 0) return error.message;  // names the target itself
  return "cannot write " + platform::escape_for_message(target.native()) + ": " + error.message;
}

// Paints at the chosen long side, encodes the PNG and writes the file. On success it returns the
// target path, which the UI shows in its toast.
std::expected<std::filesystem::path, std::string> export_result(ExportWork& work) {
  const art::PaintProgress export_progress = [&](float fraction) {
    set_progress(*work.progress, EXPORT_PAINT_SHARE * fraction, "rendering full resolution");
    work.repaint->request_repaint();
  };
  art::PaintResult canvas = art::paint_artwork(*work.analysis, work.settings, work.long_side,
                                               *work.cancel, export_progress);
  if (!canvas) {
    if (canvas.error().stop == art::PaintStop::Cancelled) {
      // A cancelled export, unlike a cancelled preview, still produces a message, so its job slot
      // is cleared when the message is accepted.
      return std::unexpected(std::string("export cancelled"));
    }
    return std::unexpected(std::move(canvas.error().message));
  }
  set_progress(*work.progress, EXPORT_ENCODING_FRACTION, "encoding PNG");
  work.repaint->request_repaint();
  auto bytes = art::export_png(*canvas, *work.analysis, work.settings);
  canvas = std::unexpected(art::PaintFailure{});  // the canvas is released before the write
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto written = platform::write_file_replacing(work.path, *bytes);
  if (!written) return std::unexpected(write_failure(work.path, written.error()));
  return work.path;
}

void export_thread(ExportWork work) {
  auto result = export_result(work);
  work.tx.send(ExportDone{.result = std::move(result), .job_id = work.job_id});
  work.repaint->request_repaint();
}

}  // namespace

// Drops everything belonging to the previous file and starts reading the new one. Any running
// export is neither cancelled nor cleared here; it keeps its own analysis.
void open_path(AppState& state, Host& host, std::filesystem::path path) {
  if (state.analysis_job) state.analysis_job->cancel->store(true, std::memory_order_relaxed);
  if (state.painting_job) state.painting_job->cancel->store(true, std::memory_order_relaxed);
  state.painting_job.reset();
  state.current_analysis.reset();
  state.preview_texture.reset();
  state.shown_preview.reset();
  state.shown_shadow.reset();
  state.preview_image.reset();
  state.copy_when_painted = false;  // it was the previous file's picture that was asked for
  state.error.reset();
  state.source_path = path;
  Job job = new_job(state);
  state.workers.spawn(
      [work = AnalysisWork{state.message_tx.clone(), std::move(path), job.progress,
                           host.repainter(), job.id, state.stop_reading}]() mutable {
        analysis_thread(std::move(work));
      });
  // The job is stored only after spawning. Messages are handled on this same UI thread, so the id
  // is current before any result is looked at.
  state.analysis_job = std::move(job);
}

// Does nothing until an analysis exists. Otherwise it paints with a snapshot of the current
// settings and cancels the earlier painting.
void start_painting(AppState& state, Host& host) {
  if (!state.current_analysis) return;
  SharedAnalysis analysis = state.current_analysis;
  if (state.painting_job) state.painting_job->cancel->store(true, std::memory_order_relaxed);
  Job job = new_job(state);
  state.workers.spawn(
      [work = PaintingWork{state.message_tx.clone(), state.settings, job.progress, host.repainter(),
                           std::move(analysis), job.cancel, job.id}]() mutable {
        painting_thread(std::move(work));
      });
  state.painting_job = std::move(job);
  // Clearing this stops the settings debounce from starting the same painting again.
  state.repaint_pending = false;
}

// An earlier export is not cancelled. Once its slot is replaced, its result message no longer
// matches the id and is dropped.
void start_export(AppState& state, Host& host, std::filesystem::path path) {
  if (!state.current_analysis) return;
  Job job = new_job(state);
  state.workers.spawn([work = ExportWork{state.message_tx.clone(), std::move(path), state.settings,
                                         job.progress, host.repainter(), state.current_analysis,
                                         job.cancel, state.export_long_side, job.id}]() mutable {
    export_thread(std::move(work));
  });
  state.export_job = std::move(job);
}

}  // namespace morvale::app
