"""money! and date! checked against Python's decimal and datetime.

Random money amounts (every magnitude, five decimals) go through add,
subtract, multiply, divide, remainder and round with each refinement and
scale; the model is decimal arithmetic truncated to five decimals, with
results of 10^17 or more, and non-zero results below 0.00001, refused.
Random dates of years 1-9999 give their weekday, day of the year, weeks
and ISO weeks, sums with days across month ends and leap days, differences,
seconds since 1970, and zone changes; every molded value, read back by
transcode, must be equal to the value. Set ZEL_MONEY_DATE_SEED to repeat a
run."""
import datetime as dt
import os
import random
import subprocess
import sys
import tempfile
from decimal import (Decimal, localcontext, ROUND_CEILING, ROUND_DOWN, ROUND_FLOOR, ROUND_HALF_DOWN,
                     ROUND_HALF_EVEN, ROUND_HALF_UP)

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_MONEY_DATE_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
UNIT = Decimal("0.00001")
LIMIT = Decimal(10) ** 17
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()

PRELUDE = """Zel []
f: func [b /local r] [r: try b either error! = type? :r ["ERR"] [mold/all :r]]
"""


# Thousands of cases run in one process: under collector stress they are
# collected at every 50th safe point, as the script tests that run a great
# many safe points are, so the run stays affordable.
ENV = dict(os.environ)
if ENV.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 50))


def run(lines):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as t:
        t.write(PRELUDE + "\n".join(lines) + "\n")
    try:
        out = subprocess.run([ZEL, t.name], capture_output=True, text=True, timeout=120, env=ENV).stdout
    finally:
        os.unlink(t.name)
    answers = out.split("\n")[:-1]
    assert len(answers) == len(lines), (len(answers), len(lines), out[-500:])
    return answers


# ---- money ------------------------------------------------------------------

def money_text(d):
    """mold/all of an amount: sign, $, whole digits, five decimals."""
    d = d.quantize(UNIT)
    sign = "-" if d < 0 else ""
    whole, _, frac = f"{abs(d):f}".partition(".")
    return f"{sign}${whole}.{frac}"


def random_amount():
    digits = rng.choice([1, 2, 3, 5, 8, 12, 17, 20, 22])
    units = rng.randrange(10 ** digits)
    sign = -1 if rng.random() < 0.4 else 1
    return Decimal(sign * units).scaleb(-5)


def fits(d, nonzero_from=None):
    if abs(d) >= LIMIT:
        return False
    return not (nonzero_from and d == 0)


def truncated(d):
    return d.quantize(UNIT, rounding=ROUND_DOWN)


def money_cases():
    cases = []
    with localcontext() as ctx:
        ctx.prec = 80
        for _ in range(2500):
            a, b = random_amount(), random_amount()
            op = rng.choice("+-*/%")
            if op in "*/":
                # Money by a plain number; a small integer keeps results in range often.
                n = rng.choice([rng.randrange(-9, 10), rng.randrange(-10 ** 6, 10 ** 6), rng.randrange(-2 ** 31, 2 ** 31)])
                expr = f"{money_text(a)} {op} {n}"
                if op == "*":
                    r = truncated(a * n)
                    want = money_text(r) if fits(r, a * n != 0) else "ERR"
                else:
                    if n == 0:
                        want = "ERR"
                    else:
                        r = truncated(a / n)
                        want = money_text(r) if fits(r, a != 0) else "ERR"
            elif op == "%":
                expr = f"remainder {money_text(a)} {money_text(b)}"
                want = "ERR" if b == 0 else money_text(a % b)
            else:
                r = a + b if op == "+" else a - b
                expr = f"{money_text(a)} {op} {money_text(b)}"
                want = money_text(r) if fits(r) else "ERR"
            cases.append((expr, want))
        modes = {"": None, "/even": ROUND_HALF_EVEN, "/down": ROUND_DOWN, "/half-down": ROUND_HALF_DOWN,
                 "/floor": ROUND_FLOOR, "/ceiling": ROUND_CEILING, "/half-ceiling": "half-ceiling"}
        scales = ["$1", "$0.01", "$0.5", "$10", "$0.25", "$3", "$1000", "$0.00003", "$7.5"]
        for _ in range(1500):
            a = random_amount()
            mode = rng.choice(list(modes))
            scale = rng.choice(scales)
            s = Decimal(scale[1:])
            q = a / s
            rounding = modes[mode]
            if rounding is None:
                rounding = ROUND_HALF_UP
            elif rounding == "half-ceiling":
                rounding = ROUND_HALF_UP if a > 0 else ROUND_HALF_DOWN
            r = q.to_integral_value(rounding=rounding) * s
            cases.append((f"round{mode}/to {money_text(a)} {scale}", money_text(r) if fits(r) else "ERR"))
    return cases


def money_conversion_cases():
    cases = []
    for _ in range(500):
        n = rng.randrange(-2 ** 31, 2 ** 31)
        cases.append((f"to integer! to money! {n}", str(n)))
        a = random_amount()
        whole = int(a)  # truncates toward zero
        cases.append((f"to integer! {money_text(a)}", str(whole) if -2 ** 31 <= whole < 2 ** 31 else "ERR"))
        x = rng.choice([rng.uniform(-1e6, 1e6), rng.uniform(-1, 1), float(rng.randrange(-10 ** 9, 10 ** 9)) / 100])
        r = repr(x)
        digits = Decimal(r)
        # make and to are strict: more than five decimals is refused.
        strict_ok = -digits.as_tuple().exponent <= 5 and (digits == 0 or abs(digits) >= UNIT)
        cases.append((f"to money! {r}", money_text(digits) if strict_ok else "ERR"))
        cases.append((f"$0 + {r}", money_text(truncated(digits)) if digits == 0 or abs(digits) >= UNIT else "ERR"))
        cases.append((f"to float! {money_text(a)}", float(a)))
        cur = rng.choice(["", "USD", "EUR", "JPY", "ZEL", "XPF"])
        m = money_text(a).replace("$", cur + "$")
        cases.append((f"strict-equal? transcode/one mold/all {m} {m}", "#(true)"))
    return cases


# ---- dates ------------------------------------------------------------------

def date_text(d):
    year = f"{d.year:04d}" if d.year < 100 else str(d.year)
    return f"{d.day}-{MONTHS[d.month - 1]}-{year}"


def random_date():
    return dt.date.fromordinal(rng.randrange(40000, dt.date(9999, 12, 31).toordinal() - 40000))


def sunday_week(d):
    jan1 = dt.date(d.year, 1, 1)
    return int(d.strftime("%U")) + (0 if jan1.weekday() == 6 else 1)


def iso_week(d):
    return d.isocalendar()[1]


def date_cases():
    cases = []
    epoch = dt.datetime(1970, 1, 1, tzinfo=dt.timezone.utc)
    for _ in range(800):
        d = random_date()
        t = date_text(d)
        cases.append((f"pick {t} 10", str(d.isoweekday())))
        cases.append((f"pick {t} 11", str(d.timetuple().tm_yday)))
        cases.append((f"pick {t} 13", str(sunday_week(d))))
        cases.append((f"pick {t} 14", str(iso_week(d))))
        n = rng.choice([rng.randrange(-400, 400), rng.randrange(-30000, 30000)])
        cases.append((f"{t} + {n}", date_text(d + dt.timedelta(days=n))))
        e = random_date()
        cases.append((f"{t} - {date_text(e)}", str((d - e).days)))
        # A time and a zone: the instant, the zone changes, the epoch seconds.
        secs = rng.randrange(86400)
        zh, zq = rng.randrange(-12, 14), rng.randrange(4)
        zone = dt.timezone(dt.timedelta(hours=zh, minutes=(15 * zq if zh >= 0 else -15 * zq)))
        local = dt.datetime.combine(d, dt.time(secs // 3600, secs // 60 % 60, secs % 60), zone)
        sign = "-" if zh < 0 else "+"
        zt = f"{sign}{abs(zh):02d}:{15 * zq:02d}"
        lt = f"{t}/{secs // 3600}:{secs // 60 % 60:02d}:{secs % 60:02d}{zt}"
        utc = local.astimezone(dt.timezone.utc)
        cases.append((f"d: {lt} d/timezone: 0 d",
                      f"{date_text(utc.date())}/{utc.hour}:{utc.minute:02d}:{utc.second:02d}"))
        cases.append((f"{lt} = {date_text(utc.date())}/{utc.hour}:{utc.minute:02d}:{utc.second:02d}", "#(true)"))
        seconds = int((local - epoch).total_seconds())
        if -2 ** 31 <= seconds < 2 ** 31:
            cases.append((f"to integer! {lt}", str(seconds)))
        cases.append((f"(transcode/one mold {lt}) = {lt}", "#(true)"))
        cases.append((f"strict-equal? transcode/one mold {t} {t}", "#(true)"))
    return cases


def same_float(text, want):
    try:
        return float(text) == want
    except ValueError:
        return False


def main():
    cases = money_cases() + money_conversion_cases() + date_cases()
    lines = [f"print f [{expr}]" for expr, _ in cases]
    answers = run(lines)
    failed = 0
    for (expr, want), got in zip(cases, answers):
        if got != want and not (isinstance(want, float) and same_float(got, want)):
            failed += 1
            if failed <= 20:
                print(f"FAIL (seed {SEED}): {expr}: got {got!r}, want {want!r}")
    print(f"{len(cases) - failed} of {len(cases)} cases agree (seed {SEED})")
    sys.exit(1 if failed else 0)


main()
