"""The page in Chromium at a phone's size, loaded again and again in a fresh tab with its cache
off: the answer's size and the first contentful paint of each load, from the Performance
timeline. Drives Chromium over its DevTools pipe with the end-to-end tests' client.
Usage: first_paint_client.py URL LOADS"""
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from phone_page_test import Browser  # noqa: E402

PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}
FIRST_PAINT = """new Promise(done => {
  const seen = () => performance.getEntriesByName('first-contentful-paint')[0];
  if (seen()) return done(seen().startTime);
  new PerformanceObserver(() => seen() && done(seen().startTime)).observe({type: 'paint', buffered: true});
})"""


def load_once(browser, url):
    """(bytes of the answer's body, first contentful paint in ms) of one load in a new tab."""
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    tab = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    try:
        for method in ("Page.enable", "Network.enable"):
            browser.call(method, session=tab)
        browser.call("Network.setCacheDisabled", {"cacheDisabled": True}, session=tab)
        browser.call("Network.setExtraHTTPHeaders", {"headers": {"Accept-Language": "en-US,en;q=0.9"}}, session=tab)
        browser.call("Emulation.setDeviceMetricsOverride", PHONE, session=tab)
        browser.pending.clear()
        browser.call("Page.navigate", {"url": url}, session=tab)
        browser.event("Page.loadEventFired", tab)
        size = int(browser.call("Runtime.evaluate", {
            "expression": "performance.getEntriesByType('navigation')[0].decodedBodySize",
            "returnByValue": True}, session=tab)["result"]["value"])
        paint = browser.call("Runtime.evaluate", {"expression": FIRST_PAINT, "awaitPromise": True,
                                                  "returnByValue": True}, session=tab)["result"]["value"]
        return size, float(paint)
    finally:
        browser.call("Target.closeTarget", {"targetId": target})


def main():
    url, loads = sys.argv[1], int(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        browser = Browser(folder)
        try:
            load_once(browser, url)  # the browser's own first start is no page's doing
            results = [load_once(browser, url) for _ in range(loads)]
        finally:
            browser.close()
    sizes = sorted({s for s, _ in results})
    paints = sorted(p for _, p in results)
    print("  page %s bytes; first contentful paint over %d loads: median %.1f ms, fastest %.1f ms, "
          "slowest %.1f ms" % ("/".join(str(s) for s in sizes), loads, statistics.median(paints),
                                paints[0], paints[-1]))


if __name__ == "__main__":
    main()
