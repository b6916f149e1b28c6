#!/usr/bin/python3
"""Writes the sample FileExpress database customers.hdr + customers.dta beside this script.

The header is DOS text (CR LF, a 0x1A at its end): a title line, the field count, a
description, then three lines per field (the name, a prompt, and width,column,type code,
decimals,flag). The data file holds fixed-length records of the field widths plus one byte;
one record is marked 0xFE (deleted, skipped), and a record starting with 0x5C ends the data,
followed by leftover bytes. Text is code page 437. The output is the same on every run.

    /usr/bin/python3 examples/make_example.py
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDS = 300

# name line, prompt, width, type code (1 text, 3 date, 5 and 6 numeric, others text), decimals
FIELDS = [
    ("Customer Number", "Unique customer number", 6, "5", 0),
    ("Last Name", "Family name", 18, "1", 0),
    ("First Name", "Given name", 14, "1", 0),
    ("Company", "Company or organisation", 24, "1", 0),
    ("Street Address", "Street and number", 28, "1", 0),
    ("City", "City", 16, "1", 0),
    ("St", "State", 2, "1", 0),
    ("Zip   ", "ZIP code", 5, "1", 0),
    ("Phone #", "Telephone (999) 999-9999", 14, "4", 0),
    ("Customer Since", "First order, YYYYMMDD", 8, "3", 0),
    ("Balance Due ($)", "Open balance in dollars", 10, "6", 2),
    ("Credit Limit", "Credit limit in whole dollars", 7, "5", 0),
    ("Last Order", "Date of last order, YYYYMMDD", 8, "3", 0),
    ("Notes", "Free notes", 40, "7", 0),
]

LAST = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "García", "Wilson",
        "Anderson", "Taylor", "O'Brien", "Martínez", "Müller", "Thompson", "White", "Harris",
        "Clark", "Lewis", "Robinson", "Walker", "Young", "Allen", "King", "Wright", "López",
        "Hill", "Scott", "Green", "Adams", "Baker", "Nelson", "Carter", "Mitchell", "Pérez"]
FIRST = ["James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda",
         "David", "Elizabeth", "William", "Barbara", "Richard", "Susan", "José", "Jessica",
         "Thomas", "Sarah", "Charles", "Karen", "Renée", "Nancy", "Daniel", "Lisa", "Zoë"]
COMPANIES = ["Acme Tool & Die", "Blue Ridge Realty", "Cornerstone Bakery", "Delta Freight Inc.",
             "Evergreen Nursery", "Fairview Dental", "Golden Gate Print", "Harbor Marine Supply",
             "Ironwood Cabinets", "Jefferson & Sons", "Keystone Insurance", "Lakeside Café",
             "", "", ""]
STREETS = ["Main St", "Oak Ave", "Maple Dr", "Cedar Ln", "Elm St", "Washington Blvd", "Park Rd",
           "Lake Shore Dr", "Hillcrest Ave", "Sunset Blvd", "Broadway", "2nd Ave"]
CITIES = [("Springfield", "IL", "627"), ("Columbus", "OH", "432"), ("Portland", "OR", "972"),
          ("Austin", "TX", "787"), ("Madison", "WI", "537"), ("Raleigh", "NC", "276"),
          ("Boise", "ID", "837"), ("Albany", "NY", "122"), ("Santa Fe", "NM", "875")]
NOTES = ["", "", "", "Net 30", "Prefers delivery before noon", "Tax exempt, cert. on file",
         "Call before shipping", "Send invoices to accounts payable", "50% deposit required",
         "Ask for Mr. Peña at the front desk"]


def text(value, width):
    data = value.encode("cp437")
    assert len(data) <= width, value
    return data.ljust(width)


def number(value, width, decimals):
    data = (f"{value:.{decimals}f}" if decimals else str(value)).encode("ascii")
    assert len(data) <= width, value
    return data.rjust(width)


def date(rng, first_year, last_year):
    return f"{rng.randint(first_year, last_year):04d}{rng.randint(1, 12):02d}{rng.randint(1, 28):02d}"


def record(rng, number_):
    city, state, zip_prefix = rng.choice(CITIES)
    since = date(rng, 1984, 1990)
    last_order = date(rng, int(since[:4]) + 1, 1992) if rng.random() < 0.9 else ""
    values = [
        number(number_, 6, 0),
        text(rng.choice(LAST), 18),
        text(rng.choice(FIRST), 14),
        text(rng.choice(COMPANIES), 24),
        text(f"{rng.randint(1, 9999)} {rng.choice(STREETS)}", 28),
        text(city, 16),
        text(state, 2),
        text(f"{zip_prefix}{rng.randint(0, 99):02d}", 5),
        text(f"({rng.randint(200, 989)}) {rng.randint(200, 999)}-{rng.randint(0, 9999):04d}", 14),
        text(since, 8),
        number(round(rng.uniform(-250, 9999), 2), 10, 2),
        number(rng.choice([500, 1000, 2500, 5000, 10000, 25000]), 7, 0),
        text(last_order, 8),
        text(rng.choice(NOTES), 40),
    ]
    return b"".join(values) + b"\r"


def main():
    rng = random.Random(1991)
    lines = ["FileExpress 5.0 Database Definition", f"{len(FIELDS)} fields",
             "Customer list - Acme Office Supply, Springfield"]
    column = 1
    for name, prompt, width, type_code, decimals in FIELDS:
        lines += [name, prompt, f"{width},{column},{type_code},{decimals},N"]
        column += width
    header = ("\r\n".join(lines) + "\r\n").encode("cp437") + b"\x1a"

    data = bytearray()
    for i in range(1, RECORDS + 1):
        one = bytearray(record(rng, 1000 + i))
        if i == 137:
            one[0] = 0xFE  # deleted in FileExpress: not converted
        data += one
    end = bytearray(record(rng, 9999))
    end[0] = 0x5C  # end of the data; what follows is left over
    data += end + b"\x00\x00\x13leftover bytes of an older file\x1a"

    with open(os.path.join(HERE, "customers.hdr"), "wb") as f:
        f.write(header)
    with open(os.path.join(HERE, "customers.dta"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
