#pragma once
// A paint device whose painter records metafile records: lines, filled areas, texts and images in
// pixels at 96 dots an inch, clipped to the painter's clip rectangle. Gradients are filled with
// their middle colour and transparency is dropped, as the metafile formats have neither.

#include <QPaintDevice>

#include <memory>

#include "core/Metafile.h"

namespace telvo {

class TMetafilePaintEngine;

class TMetafilePaintDevice : public QPaintDevice {
 public:
  TMetafilePaintDevice(int Width, int Height, const std::string& Description);
  ~TMetafilePaintDevice() override;
  TMetafilePaintDevice(const TMetafilePaintDevice&) = delete;
  TMetafilePaintDevice& operator=(const TMetafilePaintDevice&) = delete;

  QPaintEngine* paintEngine() const override;
  // What was drawn so far (complete once the painter has ended).
  const TMetafile& Picture() const { return FPicture; }

 protected:
  int metric(PaintDeviceMetric Metric) const override;

 private:
  TMetafile FPicture;
  std::unique_ptr<TMetafilePaintEngine> FEngine;
};

}  // namespace telvo
