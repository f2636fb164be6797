#!/usr/bin/python3
# Makes a contractor's price-escalation report (물가변동 조정보고서) as PDF files for the tests and
# benchmarks of the report reader and the OCR component:
#
#   make_es_report.py OUT_DIR [--pages N]
#
# writes into OUT_DIR
#   digital.pdf   born digital, with a real text layer (reportlab, NanumGothic embedded)
#   scan.pdf      the same pages as a poor scan: rendered at 200 dpi, turned 1.5 degrees, blurred,
#                 noised and stored as JPEG images, with no text layer
#   scan2.pdf     another such scan: turned 2 degrees the other way, softer, other noise
#   blot.pdf      scan.pdf with an ink blot over one small coefficient, so that one cell cannot be read
#   stamped.pdf   the pages of scan.pdf with a line of real text laid over each (a receipt number and
#                 the page, as an approval system stamps them): a text layer that is not the content
#   facts.json    what a correct reading must give (coefficients, dates, the page of the table)
#
# Page 1 is the summary, page 2 the computation table; with --pages N the report goes on with
# pages of explanation up to N pages. Everything is seeded: two runs make the same images.
#
# Run with /usr/bin/python3: Debian's reportlab and PIL are installed for the system Python.

import json
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFilter
from reportlab.lib.pagesizes import A4
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/nanum"
pdfmetrics.registerFont(TTFont("Nanum", os.path.join(FONT_DIR, "NanumGothic.ttf")))
pdfmetrics.registerFont(TTFont("NanumB", os.path.join(FONT_DIR, "NanumGothicBold.ttf")))

WORK_NAME = "한결지구 하천정비 공사"
CONTRACT = "2023-03-15"
BID = "2023-02-20"
ADJUST = "2024-06-01"
K_PERCENT = 3.45

# (name, amount in won, coefficient, base index, comparison index); the coefficient is written
# with four decimals. Rows follow the usual order of such tables: labour with its total, machinery
# split into domestic and foreign, the material groups, the standard-unit-price parts, insurance,
# safety, other costs, the grand total.
ROWS = [
    ("직접노무비", 1_204_800_000, 0.3000, 100.00, 108.42),
    ("간접노무비", 406_419_200, 0.1012, 100.00, 108.42),
    ("노무비합계(A)", 1_611_219_200, 0.4012, None, None),
    ("기계경비(국산장비)", 49_396_800, 0.0123, 112.35, 115.02),
    ("기계경비(외산장비)", 18_072_000, 0.0045, 109.80, 111.64),
    ("광산품(C)", 351_801_600, 0.0876, 121.06, 124.87),
    ("공산품(D)", 1_154_198_400, 0.2874, 118.33, 121.95),
    ("전력·수도·도시가스(E)", 24_497_600, 0.0061, 131.20, 139.75),
    ("농림·수산품(F)", 9_236_800, 0.0023, 115.48, 117.30),
    ("G1 토목부분", 124_496_000, 0.0310, 103.10, 105.44),
    ("G2 건축부분", 48_192_000, 0.0120, 102.75, 104.61),
    ("산재보험료", 48_192_000, 0.0120, None, None),
    ("고용보험료", 12_048_000, 0.0030, None, None),
    ("퇴직공제부금", 20_080_000, 0.0050, None, None),
    ("건강보험료", 42_168_000, 0.0105, None, None),
    ("국민연금보험료", 54_616_000, 0.0136, None, None),
    ("노인장기요양보험료", 4_819_200, 0.0012, None, None),
    ("안전보건관리비(I)", 38_152_000, 0.0095, 100.00, 100.00),
    ("기타비목군(Z)", 404_812_800, 0.1008, None, None),
    ("합계", 4_016_000_000, 1.0000, None, None),
]
# What the reader must make of the table: the groups of the index formula.
COEF = {"A": 0.4012, "B": 0.0168, "C": 0.0876, "D": 0.2874, "E": 0.0061, "F": 0.0023,
        "G": 0.043, "INS": 0.0453, "I": 0.0095}
# The row under the ink blot of blot.pdf: small enough that losing it would still sum near 1.
BLOT_ROW = "기계경비(외산장비)"

PAGE_W, PAGE_H = A4
# Table columns: left edges in points, the last value the right edge of the table.
COLS = [40, 178, 268, 328, 393, 458, 513, 565]
HEADERS = ["비목군", "금액(원)", "계수", "기준지수", "비교지수", "변동률", "조정계수"]
TABLE_TOP = 150  # points from the top of the page
ROW_H = 22


def fmt_amount(v):
    return f"{v:,}"


def y(top):
    """reportlab counts from the bottom; the layout here is thought from the top."""
    return PAGE_H - top


def summary_page(c):
    c.setFont("NanumB", 18)
    c.drawCentredString(PAGE_W / 2, y(90), "물가변동 계약금액 조정보고서 (제1회 ESC)")
    c.setFont("Nanum", 11)
    lines = [
        f"공사명: {WORK_NAME}",
        "발주기관: 한결시 건설교통국",
        "시공사: 한결건설 주식회사",
        "계약체결일: 2023년 3월 15일",
        "입찰일: 2023. 2. 20.",
        "조정기준일: 2024. 6. 1.",
        "조정방법: 지수조정율 방식 (국가계약법 시행령 제64조)",
    ]
    top = 150
    for line in lines:
        c.drawString(70, y(top), line)
        top += 26
    c.setFont("NanumB", 13)
    c.drawString(70, y(top + 20), f"지수조정율(K) = {K_PERCENT:.2f} %")
    c.setFont("Nanum", 11)
    c.drawString(70, y(top + 56), "비목군별 산출 내역은 다음 쪽의 산출표와 같습니다.")
    c.drawString(70, y(top + 82), "조정금액은 물가변동 적용대가에 지수조정율을 곱하여 산정합니다.")


def cell_text(c, col, top, text, right=False, bold=False):
    c.setFont("NanumB" if bold else "Nanum", 9)
    base = y(top + ROW_H / 2 + 3.2)
    if right:
        c.drawRightString(COLS[col + 1] - 5, base, text)
    else:
        c.drawString(COLS[col] + 5, base, text)


def table_page(c):
    c.setFont("NanumB", 16)
    c.drawCentredString(PAGE_W / 2, y(70), "지수조정율 산출표")
    c.setFont("Nanum", 10)
    c.drawString(40, y(104), "기준시점: 2023. 2. 20.")
    c.drawString(300, y(104), "비교시점: 2024. 6. 1.")

    n = len(ROWS) + 1
    bottom = TABLE_TOP + n * ROW_H
    c.setLineWidth(0.8)
    for i in range(n + 1):
        c.line(COLS[0], y(TABLE_TOP + i * ROW_H), COLS[-1], y(TABLE_TOP + i * ROW_H))
    for x in COLS:
        c.line(x, y(TABLE_TOP), x, y(bottom))

    for col, h in enumerate(HEADERS):
        c.setFont("NanumB", 9)
        c.drawCentredString((COLS[col] + COLS[col + 1]) / 2, y(TABLE_TOP + ROW_H / 2 + 3.2), h)
    for i, (name, amount, coef, b, cmp_) in enumerate(ROWS):
        top = TABLE_TOP + (i + 1) * ROW_H
        cell_text(c, 0, top, name)
        cell_text(c, 1, top, fmt_amount(amount), right=True)
        cell_text(c, 2, top, f"{coef:.4f}", right=True)
        if b is not None:
            cell_text(c, 3, top, f"{b:.2f}", right=True)
            cell_text(c, 4, top, f"{cmp_:.2f}", right=True)
            ratio = cmp_ / b
            cell_text(c, 5, top, f"{ratio:.4f}", right=True)
            cell_text(c, 6, top, f"{coef * (ratio - 1):.4f}", right=True)

    c.setFont("Nanum", 9)
    c.drawString(40, y(bottom + 24), "순공사원가 합계: 4,016,000,000원")
    c.drawString(40, y(bottom + 44), f"지수조정율 K = Σ(계수 × 변동률) - 1 = {K_PERCENT:.2f} %")
    c.drawString(40, y(bottom + 78), "※ 계수는 산출내역서의 비목군별 금액을 순공사원가로 나눈 값입니다.")


PROSE = [
    "물가변동으로 인한 계약금액 조정은 계약체결일로부터 90일 이상 경과하고",
    "입찰일을 기준으로 산정한 지수조정율이 3% 이상 증감된 때에 할 수 있습니다.",
    "이 보고서의 지수는 한국은행 생산자물가지수와 대한건설협회 시중노임단가를",
    "기준으로 하였으며, 비목군별 지수의 출처는 아래와 같습니다.",
    "노무비는 건설업 시중노임단가의 보통인부 및 특별인부 평균을 적용하였고,",
    "기계경비는 생산자물가지수 중 건설용 기계의 지수를 적용하였습니다.",
    "광산품과 공산품은 생산자물가지수의 해당 분류 지수를 그대로 사용하였습니다.",
    "전력, 수도, 도시가스는 한국전력공사 및 지방자치단체 고시 요금을 반영하였습니다.",
    "보험료와 안전보건관리비는 관계 법령의 요율 변동을 반영하여 산정하였습니다.",
    "조정금액은 기성 부분을 제외한 잔여 공사의 물가변동 적용대가에 적용합니다.",
]


def prose_page(c, number):
    c.setFont("NanumB", 14)
    c.drawString(60, y(80), f"{number - 2}. 산정 근거 설명")
    c.setFont("Nanum", 11)
    rnd = random.Random(number)
    top = 120
    for _ in range(22):
        c.drawString(60, y(top), PROSE[rnd.randrange(len(PROSE))])
        top += 28


def make_digital(path, pages):
    c = canvas.Canvas(path, pagesize=A4)
    c.setTitle("물가변동 조정보고서")
    summary_page(c)
    c.showPage()
    table_page(c)
    c.showPage()
    for p in range(3, pages + 1):
        prose_page(c, p)
        c.showPage()
    c.save()


def blot_box_200dpi():
    """The coefficient cell of BLOT_ROW in pixels of the 200-dpi page image."""
    i = [r[0] for r in ROWS].index(BLOT_ROW)
    top = TABLE_TOP + (i + 1) * ROW_H
    s = 200 / 72
    return (COLS[2] + 4) * s, (top + 3) * s, (COLS[3] - 4) * s, (top + ROW_H - 3) * s


def scan_pages(digital, work, blot, angle=1.5, blur=0.7, seed=1):
    subprocess.run(["pdftoppm", "-r", "200", "-gray", "-png", digital, os.path.join(work, "p")], check=True)
    names = sorted(f for f in os.listdir(work) if f.startswith("p") and f.endswith(".png"))
    rnd = random.Random(seed)
    images = []
    for number, name in enumerate(names, start=1):
        img = Image.open(os.path.join(work, name)).convert("L")
        if blot and number == 2:
            d = ImageDraw.Draw(img)
            x0, y0, x1, y1 = blot_box_200dpi()
            d.ellipse((x0, y0 - 4, x1, y1 + 4), fill=40)
        # A slightly crooked feed, a soft focus and sensor noise, as a cheap office scanner gives.
        img = img.rotate(angle, resample=Image.BICUBIC, fillcolor=255)
        img = img.filter(ImageFilter.GaussianBlur(blur))
        noise = Image.frombytes("L", img.size, rnd.randbytes(img.size[0] * img.size[1]))
        img = Image.blend(img, noise, 0.10)
        images.append(img)
    return images


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit("usage: make_es_report.py OUT_DIR [--pages N]")
    out = args[0]
    pages = 2
    if "--pages" in args:
        pages = int(args[args.index("--pages") + 1])
    os.makedirs(out, exist_ok=True)
    digital = os.path.join(out, "digital.pdf")
    make_digital(digital, pages)
    for name, blot, angle, blur, seed in (("scan.pdf", False, 1.5, 0.7, 1), ("scan2.pdf", False, -2.0, 0.9, 5),
                                          ("blot.pdf", True, 1.5, 0.7, 1)):
        with tempfile.TemporaryDirectory() as work:
            images = scan_pages(digital, work, blot, angle, blur, seed)
            images[0].save(os.path.join(out, name), "PDF", resolution=200.0, save_all=True,
                           append_images=images[1:], quality=75)
    # The scan's pages drawn full size, each with a stamp line of text at its foot.
    with tempfile.TemporaryDirectory() as work:
        images = scan_pages(digital, work, False, 1.5, 0.7, 1)
        c = canvas.Canvas(os.path.join(out, "stamped.pdf"), pagesize=A4)
        for number, img in enumerate(images, start=1):
            c.drawImage(ImageReader(img), 0, 0, width=A4[0], height=A4[1])
            c.setFont("Nanum", 8)
            c.drawString(40, 20, "접수번호 2024-0611호  %d / %d" % (number, len(images)))
            c.showPage()
        c.save()
    facts = {
        "name": WORK_NAME.replace(" ", ""),
        "round": 1,
        "contract": CONTRACT,
        "bid": BID,
        "k": K_PERCENT,
        "coef": COEF,
        "page": 2,
        "base": BID,
        "adjust": ADJUST,
        "blot_row": BLOT_ROW,
    }
    with open(os.path.join(out, "facts.json"), "w", encoding="utf-8") as f:
        json.dump(facts, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
