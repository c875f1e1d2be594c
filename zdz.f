      PROGRAM ZDZ
      DOUBLE PRECISION FP0, FP1, Q9, X
      COMMON /CONST/ FP0, FP1
      FP0 = 0.0D0
      FP1 = 1.0D0
      Q9 = FP0 / FP0
      WRITE (*, '(A, 1PE15.7)') ' 0/0 ', Q9
      X = 0.0D0
      Q9 = X / X
      WRITE (*, '(A, 1PE15.7)') ' x/x ', Q9
      Q9 = FP1 / FP0
      WRITE (*, '(A, 1PE15.7)') ' 1/0 ', Q9
      END
