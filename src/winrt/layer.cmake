# The call layer: com, hr, withRT, strings, activation, async waits, delegates, buffers, the wait
# for a watcher to stop.
tavo_library(tavo_winrt
  SOURCES platform.cpp com.cpp runtime.cpp async.cpp delegate.cpp buffer.cpp watcher_stop.cpp
  DEPS tavo_iid tavo_base)
