// Layer requests: a buffer request shows its whole picture, the other sources
// share one blank one-cell placeholder and get sizes of at least one, and
// copies share the picture.
#include <gtest/gtest.h>

#include "qartore/renderer/layer.hpp"

namespace {

using namespace qartore::renderer;
using qartore::core::NodeId;
using qartore::core::Rect2i;

TEST(LayerRequest, BufferRequestShowsTheWholeBuffer) {
  LayerRequest request = LayerRequest::make(*qartore::render::Buffer::make(4, 2));
  EXPECT_TRUE(std::holds_alternative<LayerSource::Plain>(request.source.value));
  EXPECT_EQ(request.src, (Rect2i{{0, 0}, {4, 2}}));
  EXPECT_TRUE(request.cacheable);
  EXPECT_FALSE(request.depth_by_row);
  EXPECT_EQ(request.material, qartore::render::Material{});

  const LayerRequest copy = request;
  request = LayerRequest::make(*qartore::render::Buffer::make(1, 1));
  EXPECT_EQ(copy.buffer->width(), 4);
  EXPECT_EQ(copy.buffer.use_count(), 1);
}

TEST(LayerRequest, OtherSourcesGetAPlaceholderAndPositiveSizes) {
  const auto viewport = LayerRequest::viewport(NodeId{3}, 0, -5, ViewportCamera{});
  ASSERT_TRUE(viewport);
  const auto& v = std::get<LayerSource::Viewport>(viewport->source.value);
  EXPECT_EQ(v.node, NodeId{3});
  EXPECT_EQ(v.width, 1);
  EXPECT_EQ(v.height, 1);
  EXPECT_EQ(viewport->src, (Rect2i{{0, 0}, {1, 1}}));

  const auto tiled = LayerRequest::tiled_viewport(NodeId{4}, 10, 0, 2, -1);
  const auto& t = std::get<LayerSource::TiledViewport>(tiled->source.value);
  EXPECT_EQ(t.width, 10);
  EXPECT_EQ(t.height, 1);
  EXPECT_EQ(t.scroll, (qartore::core::Vec2i{2, -1}));

  const auto a = LayerRequest::transition(TransitionLayer{});
  const auto b = LayerRequest::transition(TransitionLayer{});
  EXPECT_TRUE(std::holds_alternative<LayerSource::Transition>(a->source.value));
  // One placeholder for all: a blank cell.
  EXPECT_EQ(a->buffer.get(), b->buffer.get());
  EXPECT_EQ(a->buffer.get(), viewport->buffer.get());
  EXPECT_EQ(*a->buffer, *qartore::render::Buffer::make(1, 1));
}

// Asked for every frame, these requests make no picture: no buffer identity
// is drawn and nothing is allocated for one.
TEST(LayerRequest, NonBufferRequestsDrawNoPictureIdentity) {
  (void)LayerRequest::transition(TransitionLayer{});  // the placeholder, once
  const std::uint64_t before = qartore::render::Buffer::make(1, 1)->version().identity;
  const auto viewport = LayerRequest::viewport(NodeId{1}, 2, 2, ViewportCamera{});
  const auto tiled = LayerRequest::tiled_viewport(NodeId{1}, 2, 2, 0, 0);
  const auto transition = LayerRequest::transition(TransitionLayer{});
  const std::uint64_t after = qartore::render::Buffer::make(1, 1)->version().identity;
  EXPECT_EQ(after - before, 1u);
  EXPECT_TRUE(viewport && tiled && transition);
}

TEST(LayerRequest, AResolvedLayerSharesItsRequestsPicture) {
  const LayerRequest request = LayerRequest::make(*qartore::render::Buffer::make(3, 2));
  const ResolvedLayer layer{NodeId{5}, request.buffer, request.src, {1, 1}, {7}, request.material, std::nullopt};
  EXPECT_EQ(layer.buffer.get(), request.buffer.get());
  EXPECT_EQ(request.buffer.use_count(), 2);
  EXPECT_EQ(layer, layer);
}

}  // namespace
