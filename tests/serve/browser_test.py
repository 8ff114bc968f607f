#!/usr/bin/python3
"""The site console end to end in a real browser (Debian's Chromium, headless, through
chromium-driver and python3-selenium): `rivo collect` fills a store from two simulated
lines (one machine of which never answers), then `rivo serve` is checked as a person
would use it: the overview lists every machine with the store's counts and marks the
silent one; a machine page draws its chart from the right daily sums (read back from
the chart); a card filter narrows the table; the CSV download equals `rivo records`
for the same filter; a phone-wide window needs no sideways scrolling of the page; a
login keeps out a wrong password and lets the right one in; nothing is logged as an
error in the browser's console."""
import argparse
import collections
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

passed = []
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what, flush=True)
    (passed if condition else failures).append(what)


def start_sim(sim, folder, name, args):
    link = os.path.join(folder, name)
    proc = subprocess.Popen([sim, "--baud", "115200", "--no-pacing", "--link", link] + args,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(link):
            return proc, link
        time.sleep(0.05)
    raise RuntimeError("rivo-sim did not publish " + link)


def start_serve(rivo, args):
    proc = subprocess.Popen([rivo, "serve", "--listen", "127.0.0.1:0"] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    match = re.search(r"(http://\S+)", line)
    if not match:
        proc.kill()
        raise RuntimeError("rivo serve did not start: " + line + proc.stderr.read())
    return proc, match.group(1)


def records(rivo, store, *filters):
    out = subprocess.run([rivo, "records", "--store", store, "--format", "jsonl"] + list(filters), check=True,
                         capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def severe(driver, allowed=()):
    return [e for e in driver.get_log("browser")
            if e["level"] == "SEVERE" and not any(a in e["message"] for a in allowed)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rivo", required=True)
    parser.add_argument("--sim", required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="rivo-console-")
    procs = []
    serves = []
    driver = None
    try:
        east, east_link = start_sim(args.sim, folder, "east", ["--machines", "1-3", "--records", "30", "--seed", "7"])
        west, west_link = start_sim(args.sim, folder, "west",
                                    ["--machines", "4-5", "--records", "12", "--seed", "8", "--fault", "4:silent"])
        procs += [east, west]
        store = os.path.join(folder, "records.db")
        site = os.path.join(folder, "site.toml")
        with open(site, "w") as f:
            f.write('[collect]\nstore = "%s"\ndelaytime = 1\nretries = 0\n' % store)
            f.write('[[line]]\nname = "east"\ndevice = "%s"\nbaud = 115200\nfast = true\nmachines = [1, 2, 3]\n'
                    % east_link)
            f.write('[[line]]\nname = "<b>west</b>"\ndevice = "%s"\nbaud = 115200\nfast = true\nmachines = [4, 5]\n'
                    % west_link)
        collected = subprocess.run([args.rivo, "collect", site], capture_output=True, text=True)
        check(collected.returncode == 1, "collect reports the silent machine (exit 1)")
        stored = records(args.rivo, store)
        per_machine = collections.Counter((r["line"], r["machine"]) for r in stored)
        check(len(stored) == 3 * 30 + 12, "the store holds every record of the answering machines")

        serve, url = start_serve(args.rivo, ["--site", site])
        procs.append(serve)
        serves.append(serve)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/lib/chromium/chromium"
        for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--lang=en-US"):
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1366, "height": 768, "deviceScaleFactor": 1, "mobile": False})

        # Overview: every machine, the store's counts, the silent one standing out.
        driver.get(url)
        rows = driver.find_elements(By.CSS_SELECTOR, "tr.machine")
        shown = {(r.get_attribute("data-line"), int(r.get_attribute("data-machine"))):
                 (int(r.find_element(By.CSS_SELECTOR, "td.records").text), "attention" in r.get_attribute("class"))
                 for r in rows}
        expected = {("east", 1), ("east", 2), ("east", 3), ("<b>west</b>", 4), ("<b>west</b>", 5)}
        check(set(shown) == expected, "the overview lists every machine of the site: %s" % sorted(shown))
        check(all(shown.get(k, (None,))[0] == per_machine.get(k, 0) for k in expected),
              "each machine's count is the store's")
        check(shown.get(("<b>west</b>", 4), (0, False))[1], "the silent machine needs attention")
        check(not shown.get(("east", 1), (0, True))[1], "a complete machine does not")
        headings = [h.text for h in driver.find_elements(By.CSS_SELECTOR, "section.line h2")]
        check(any("<b>west</b>" in h for h in headings), "a line named with markup shows as text")
        check(driver.find_element(By.ID, "total-records").text == str(len(stored)), "the overview's total")

        # Machine page: the chart's data are the daily sums of the store.
        driver.find_element(By.CSS_SELECTOR, 'tr.machine[data-line="east"][data-machine="1"] a').click()
        WebDriverWait(driver, 10).until(
            lambda d: d.execute_script("return !!Chart.getChart(document.getElementById('daily'))"))
        chart = driver.execute_script(
            "const c = Chart.getChart(document.getElementById('daily'));"
            "return {labels: c.data.labels, counts: c.data.datasets[0].data, amounts: c.data.datasets[1].data};")
        mine = [r for r in stored if r["line"] == "east" and r["machine"] == 1 and r["date_valid"]]
        days = collections.defaultdict(lambda: [0, 0])
        for r in mine:
            days[r["recorded_at"][:10]][0] += 1
            days[r["recorded_at"][:10]][1] += r["amount_hundredths"]
        first = datetime.date.fromisoformat(min(days))
        span = (datetime.date.fromisoformat(max(days)) - first).days + 1
        labels = [(first + datetime.timedelta(n)).isoformat() for n in range(span)]
        check(chart["labels"] == labels, "the chart has every day from the first record to the last")
        check(chart["counts"] == [days[d][0] for d in labels], "the chart's counts are the daily counts")
        check([round(a * 100) for a in chart["amounts"]] == [days[d][1] for d in labels],
              "the chart's amounts are the daily sums")

        # A card filter narrows the table; the CSV download is `rivo records` for it.
        card = str(mine[0]["card"])
        box = driver.find_element(By.CSS_SELECTOR, "form.filter input[name=card]")
        box.clear()
        box.send_keys(card)
        box.submit()
        WebDriverWait(driver, 10).until(lambda d: "card=" + card in d.current_url)
        cards = [td.text for td in driver.find_elements(By.CSS_SELECTOR, "#records tbody tr td:nth-child(5)")]
        wanted = [r for r in stored if r["line"] == "east" and r["machine"] == 1 and str(r["card"]) == card]
        check(len(cards) == len(wanted) and set(cards) == {card}, "the filter leaves that card's records only")
        href = driver.find_element(By.ID, "download-csv").get_attribute("href")
        csv = driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then(r => r.text()).then(done, e => done('failed: ' + e));", href)
        expected_csv = subprocess.run([args.rivo, "records", "--store", store, "--line", "east", "--machine", "1",
                                       "--card", card], check=True, capture_output=True, text=True).stdout
        check(csv == expected_csv, "the CSV download equals rivo records for the same filter")

        # Phone width: the page itself does not scroll sideways (wide tables scroll in their box).
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
        for page, address in (("overview", url), ("machine page", url + "machine?line=east&machine=1")):
            driver.get(address)
            width = driver.execute_script("return document.documentElement.scrollWidth")
            check(width <= 390, "the %s fits a phone's width (%d px)" % (page, width))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        errors = severe(driver)
        check(not errors, "no errors in the browser console: %s" % errors)

        # A console behind a login: a wrong password is kept out, the right one gets in.
        users = os.path.join(folder, "users")
        subprocess.run([args.rivo, "serve", "--add-user", "ops", "--users", users], input="correct horse\n",
                       check=True, capture_output=True, text=True)
        guarded, guarded_url = start_serve(args.rivo, ["--store", store, "--users", users])
        procs.append(guarded)
        serves.append(guarded)
        driver.get(guarded_url)
        check(driver.current_url.endswith("/login"), "the console asks for a login first")
        driver.find_element(By.NAME, "user").send_keys("ops")
        driver.find_element(By.NAME, "password").send_keys("battery staple")
        driver.find_element(By.CSS_SELECTOR, "form.login button").click()
        WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.ID, "login-error"))
        check(not driver.find_elements(By.ID, "total-records"), "a wrong password is kept out")
        check(driver.get_cookie("rivo_session") is None, "and gets no session")
        driver.find_element(By.NAME, "user").send_keys("ops")
        driver.find_element(By.NAME, "password").send_keys("correct horse")
        driver.find_element(By.CSS_SELECTOR, "form.login button").click()
        WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.ID, "total-records"))
        cookie = driver.get_cookie("rivo_session") or {}
        check(cookie.get("httpOnly") is True and cookie.get("sameSite") == "Strict",
              "the right one gets an HttpOnly, SameSite=Strict session")
        # The refused login's own 401 is the only error the console may log.
        errors = severe(driver, allowed=("/login - Failed to load resource: the server responded with a status of 401",))
        check(not errors, "no other errors in the browser console: %s" % errors)
    finally:
        if driver:
            driver.quit()
        for p in procs:
            p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(folder, ignore_errors=True)
    for s in serves:
        check(s.returncode == 0, "rivo serve stops cleanly on SIGTERM (exit %s)" % s.returncode)
    print("%d passed, %d failed" % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
