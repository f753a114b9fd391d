// The platform layer: one small interface per outside service (ads/, store/, analytics/,
// config/, crash/, attribution/, online/, games/, share/, notify/, android/, review/, social/),
// each with a local implementation that behaves like the real service and is configured in
// assets/Platform/platform.json. The game reaches them through platform::Services; callbacks
// come through platform::Dispatch, on the main thread and never inside the call that caused them.
// Scripted implementations for tests live in testing/.
namespace platform {}
